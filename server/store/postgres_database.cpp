// libpq. Parameters carry their types (int8, float8, text, bytea; a NULL's type is inferred)
// so that the same SQL means the same in both backends; a statement is prepared per SQL text
// and set of parameter types. Results come in text form, BYTEA's hex decoded here.
#include "server/store/postgres_database.h"

#include <libpq-fe.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>

namespace server::store {

namespace {

constexpr Oid kInt8 = 20, kFloat8 = 701, kText = 25, kBytea = 17;
constexpr size_t kMostStatements = 256;  // as SQLite's cache

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string byteaBytes(const char* text, size_t size) {
  if (size >= 2 && text[0] == '\\' && text[1] == 'x' && size % 2 == 0) {
    std::string bytes;
    bytes.reserve((size - 2) / 2);
    for (size_t i = 2; i < size; i += 2) {
      const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
      if (high < 0 || low < 0) throw DatabaseError("a BYTEA column is not hex");
      bytes.push_back(static_cast<char>(high << 4 | low));
    }
    return bytes;
  }
  // The older escape form, where a server is set to send it.
  size_t length = 0;
  unsigned char* unescaped = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
  if (!unescaped) throw DatabaseError("a BYTEA column cannot be read");
  std::string bytes(reinterpret_cast<const char*>(unescaped), length);
  PQfreemem(unescaped);
  return bytes;
}

void ignoreNotice(void*, const char*) {}  // "already exists, skipping" and the like

}  // namespace

class PostgresDatabase::Result {
 public:
  explicit Result(PGresult* result) : result_(result, PQclear) {}
  PGresult* get() const { return result_.get(); }

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

PostgresDatabase::PostgresDatabase(std::string url) : url_(std::move(url)) { connect(); }

PostgresDatabase::~PostgresDatabase() { PQfinish(conn_); }

void PostgresDatabase::connect() {
  PQfinish(conn_);
  statements_.clear();  // prepared statements are the session's
  conn_ = PQconnectdb(url_.c_str());
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
      message.pop_back();
    }
    PQfinish(conn_);
    conn_ = nullptr;
    throw DatabaseError("cannot connect to the PostgreSQL database: " + message);
  }
  PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
}

pg_conn* PostgresDatabase::connection() {
  if (transactionLost_) {
    throw DatabaseError("the connection to the database was lost in a transaction");
  }
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    if (inTransaction_) {
      transactionLost_ = true;
      throw DatabaseError("the connection to the database was lost in a transaction");
    }
    connect();
  }
  return conn_;
}

void PostgresDatabase::fail(PGresult* result, std::string_view sql) {
  std::string message = result ? PQresultErrorMessage(result) : "";
  if (message.empty()) message = PQerrorMessage(conn_);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    if (inTransaction_) transactionLost_ = true;
    throw DatabaseError("the connection to the database was lost: " + message);
  }
  throw DatabaseError("'" + std::string(sql) + "' failed: " + message);
}

PostgresDatabase::Result PostgresDatabase::run(std::string_view sql,
                                               const std::vector<Value>& params) {
  pg_conn* conn = connection();
  const int count = static_cast<int>(params.size());
  std::vector<Oid> types(count, 0);
  std::vector<std::string> texts(count);
  std::vector<const char*> values(count, nullptr);
  std::vector<int> lengths(count, 0), formats(count, 0);
  std::string key(sql);
  key += '\0';
  for (int i = 0; i < count; ++i) {
    const Value& value = params[i];
    if (const int64_t* integer = std::get_if<int64_t>(&value)) {
      types[i] = kInt8;
      texts[i] = std::to_string(*integer);
    } else if (const double* real = std::get_if<double>(&value)) {
      types[i] = kFloat8;
      char buffer[32];
      // The shortest text that reads back as the same double.
      texts[i].assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, *real).ptr);
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
      types[i] = kText;
      texts[i] = *text;
    } else if (const Bytes* bytes = std::get_if<Bytes>(&value)) {
      types[i] = kBytea;
      formats[i] = 1;  // sent as they are, NULs and all
      texts[i] = bytes->data;
    }
    if (!std::holds_alternative<std::nullptr_t>(value)) {
      values[i] = texts[i].data();
      lengths[i] = static_cast<int>(texts[i].size());
    }
    key += static_cast<char>('0' + value.index());
  }
  auto found = statements_.find(key);
  if (found == statements_.end()) {
    if (statements_.size() >= kMostStatements) {
      PQclear(PQexec(conn, "DEALLOCATE ALL"));
      statements_.clear();
    }
    const std::string name = "s" + std::to_string(nextStatement_++);
    Result prepared(PQprepare(conn, name.c_str(), std::string(sql).c_str(), count, types.data()));
    if (!prepared.get() || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
      fail(prepared.get(), sql);
    }
    found = statements_.emplace(std::move(key), name).first;
  }
  Result result(PQexecPrepared(conn, found->second.c_str(), count, values.data(), lengths.data(),
                               formats.data(), 0));
  const ExecStatusType status = result.get() ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) fail(result.get(), sql);
  return result;
}

std::vector<Row> PostgresDatabase::query(std::string_view sql, const std::vector<Value>& params) {
  const Result result = run(sql, params);
  PGresult* res = result.get();
  const int rows = PQntuples(res), columns = PQnfields(res);
  std::vector<Row> out(rows);
  for (int c = 0; c < columns; ++c) {
    const bool bytea = PQftype(res, c) == kBytea;
    for (int r = 0; r < rows; ++r) {
      std::vector<std::optional<std::string>>& row = out[r].columns;
      if (c == 0) row.reserve(columns);
      if (PQgetisnull(res, r, c)) {
        row.emplace_back();
        continue;
      }
      const char* text = PQgetvalue(res, r, c);
      const size_t size = PQgetlength(res, r, c);
      row.emplace_back(bytea ? byteaBytes(text, size) : std::string(text, size));
    }
  }
  return out;
}

int64_t PostgresDatabase::execute(std::string_view sql, const std::vector<Value>& params) {
  const Result result = run(sql, params);
  const char* changed = PQcmdTuples(result.get());
  return *changed ? std::strtoll(changed, nullptr, 10) : 0;
}

void PostgresDatabase::begin() {
  execute("BEGIN");
  inTransaction_ = true;
}

void PostgresDatabase::commit() {
  const Result result = run("COMMIT", {});
  inTransaction_ = false;
  // A transaction that failed a statement answers COMMIT with ROLLBACK, and no error.
  if (std::string_view(PQcmdStatus(result.get())) != "COMMIT") {
    throw DatabaseError("the transaction failed and was rolled back");
  }
}

void PostgresDatabase::rollback() noexcept {
  const bool lost = transactionLost_;
  inTransaction_ = transactionLost_ = false;
  if (lost || !conn_ || PQstatus(conn_) != CONNECTION_OK) return;
  PQclear(PQexec(conn_, "ROLLBACK"));
}

}  // namespace server::store
