// SQLite: parameters $1, $2, ... are SQLite's named parameters "$1", "$2", ..., each bound to
// the value of its number, so that the SQL text is the same as PostgreSQL's.
#include "server/store/sqlite_database.h"

#include <sqlite3.h>

#include <charconv>
#include <cstring>

namespace server::store {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// Far more than the server's fixed queries; a caller building SQL texts by the thousand would
// otherwise keep them all.
constexpr size_t kMostStatements = 256;

// Leaves a statement reset and unbound whichever way its use ends.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementUse() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* statement_;
};

std::optional<std::string> columnText(sqlite3_stmt* statement, int i) {
  switch (sqlite3_column_type(statement, i)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER:
      return std::to_string(sqlite3_column_int64(statement, i));
    case SQLITE_FLOAT: {
      // The shortest text that reads back as the same double, as PostgreSQL writes it.
      char buffer[32];
      const auto end =
          std::to_chars(buffer, buffer + sizeof buffer, sqlite3_column_double(statement, i)).ptr;
      return std::string(buffer, end);
    }
    case SQLITE_BLOB: {
      const void* bytes = sqlite3_column_blob(statement, i);
      const int size = sqlite3_column_bytes(statement, i);
      return bytes ? std::string(static_cast<const char*>(bytes), size) : std::string();
    }
    default: {
      const unsigned char* text = sqlite3_column_text(statement, i);
      const int size = sqlite3_column_bytes(statement, i);
      return text ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
    }
  }
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file) {
  // One connection per thread (DatabaseWorkers), so SQLite's own mutexes are not needed.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DatabaseError("cannot open the database " + file.string() + ": " + message);
  }
  try {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    const std::vector<Row> mode = query("PRAGMA journal_mode = WAL");
    if (mode.empty() || mode[0].isNull(0) || mode[0].text(0) != "wal") {
      throw DatabaseError("the database " + file.string() + " cannot use a write-ahead log");
    }
    execute("PRAGMA foreign_keys = ON");
  } catch (...) {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
    throw;
  }
}

SqliteDatabase::~SqliteDatabase() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

void SqliteDatabase::fail(const std::string& what) const {
  throw DatabaseError(what + ": " + sqlite3_errmsg(db_));
}

sqlite3_stmt* SqliteDatabase::prepared(std::string_view sql, const std::vector<Value>& params) {
  auto found = statements_.find(std::string(sql));
  if (found == statements_.end()) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, &tail) != SQLITE_OK) {
      fail("cannot prepare '" + std::string(sql) + "'");
    }
    if (!statement ||
        std::string_view(tail, sql.data() + sql.size() - tail).find_first_not_of(" \t\r\n;") !=
            std::string_view::npos) {
      sqlite3_finalize(statement);
      throw DatabaseError("one statement at a time, not '" + std::string(sql) + "'");
    }
    if (statements_.size() >= kMostStatements) {
      for (auto& [text, old] : statements_) sqlite3_finalize(old);
      statements_.clear();
    }
    found = statements_.emplace(std::string(sql), statement).first;
  }
  sqlite3_stmt* statement = found->second;
  // Each parameter is "$N", bound to params[N - 1]; like PostgreSQL, every value given must be
  // used and no number may go beyond them.
  const int count = sqlite3_bind_parameter_count(statement);
  size_t highest = 0;
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    size_t number = 0;
    const char* end = name ? name + std::strlen(name) : nullptr;
    if (!name || name[0] != '$' || std::from_chars(name + 1, end, number).ptr != end ||
        number == 0) {
      throw DatabaseError("parameters are written $1, $2, ...: '" + std::string(sql) + "'");
    }
    if (number > params.size()) {
      throw DatabaseError("'" + std::string(sql) + "' uses $" + std::to_string(number) + " of " +
                          std::to_string(params.size()) + " values");
    }
    highest = std::max(highest, number);
    const Value& value = params[number - 1];
    int bound = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      bound = sqlite3_bind_null(statement, index);
    } else if (const int64_t* integer = std::get_if<int64_t>(&value)) {
      bound = sqlite3_bind_int64(statement, index, *integer);
    } else if (const double* real = std::get_if<double>(&value)) {
      bound = sqlite3_bind_double(statement, index, *real);
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
      bound = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8);
    } else {
      const std::string& bytes = std::get<Bytes>(value).data;
      // data() is never null, so an empty value stays an empty BLOB rather than a NULL.
      bound = sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    if (bound != SQLITE_OK) {
      sqlite3_clear_bindings(statement);
      fail("cannot bind $" + std::to_string(number));
    }
  }
  if (highest != params.size()) {
    sqlite3_clear_bindings(statement);
    throw DatabaseError("'" + std::string(sql) + "' uses " + std::to_string(highest) + " of " +
                        std::to_string(params.size()) + " values");
  }
  return statement;
}

std::vector<Row> SqliteDatabase::query(std::string_view sql, const std::vector<Value>& params) {
  sqlite3_stmt* statement = prepared(sql, params);
  StatementUse use(statement);
  std::vector<Row> rows;
  const int columns = sqlite3_column_count(statement);
  for (;;) {
    const int stepped = sqlite3_step(statement);
    if (stepped == SQLITE_DONE) return rows;
    if (stepped != SQLITE_ROW) fail("'" + std::string(sql) + "' failed");
    Row& row = rows.emplace_back();
    row.columns.reserve(columns);
    for (int i = 0; i < columns; ++i) row.columns.push_back(columnText(statement, i));
  }
}

int64_t SqliteDatabase::execute(std::string_view sql, const std::vector<Value>& params) {
  sqlite3_stmt* statement = prepared(sql, params);
  StatementUse use(statement);
  // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE through other
  // statements; the total's difference is this statement's own.
  const int64_t before = sqlite3_total_changes64(db_);
  int stepped = SQLITE_ROW;
  while (stepped == SQLITE_ROW) stepped = sqlite3_step(statement);
  if (stepped != SQLITE_DONE) fail("'" + std::string(sql) + "' failed");
  return sqlite3_total_changes64(db_) - before;
}

// IMMEDIATE takes the write lock at the start: a transaction that read first and wrote later
// could otherwise fail with SQLITE_BUSY, which the busy timeout cannot wait out.
void SqliteDatabase::begin() { execute("BEGIN IMMEDIATE"); }
void SqliteDatabase::commit() { execute("COMMIT"); }
void SqliteDatabase::rollback() noexcept {
  if (sqlite3_get_autocommit(db_)) return;  // already ended by SQLite itself
  try {
    execute("ROLLBACK");
  } catch (const DatabaseError&) {
  }
}

}  // namespace server::store
