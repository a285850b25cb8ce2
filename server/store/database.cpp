// The backend-neutral parts of the store: a row's accessors, the choice of backend by the
// place given, and a place's description for the log.
#include "server/store/database.h"

#include <charconv>
#include <filesystem>

#include "server/store/sqlite_database.h"
#ifdef ISKARN_STORE_POSTGRES
#include "server/store/postgres_database.h"
#endif

namespace server::store {

namespace {

const std::string& present(const Row& row, size_t i) {
  if (i >= row.columns.size()) {
    throw DatabaseError("a row has no column " + std::to_string(i));
  }
  if (!row.columns[i]) throw DatabaseError("column " + std::to_string(i) + " is NULL");
  return *row.columns[i];
}

template <class Number>
Number parsed(const Row& row, size_t i) {
  const std::string& text = present(row, i);
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw DatabaseError("column " + std::to_string(i) + " is no number: '" + text + "'");
  }
  return number;
}

}  // namespace

int64_t Row::integer(size_t i) const { return parsed<int64_t>(*this, i); }
double Row::real(size_t i) const { return parsed<double>(*this, i); }
const std::string& Row::text(size_t i) const { return present(*this, i); }
bool Row::isNull(size_t i) const { return i >= columns.size() || !columns[i]; }

bool isPostgresUrl(std::string_view where) {
  return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

const char kNoPostgres[] =
    "this server was built without PostgreSQL (libpq-dev was missing): only the embedded SQLite "
    "database can be used";

bool hasPostgres() {
#ifdef ISKARN_STORE_POSTGRES
  return true;
#else
  return false;
#endif
}

std::unique_ptr<Database> openDatabase(const std::string& where) {
  if (isPostgresUrl(where)) {
#ifdef ISKARN_STORE_POSTGRES
    return std::make_unique<PostgresDatabase>(where);
#else
    throw DatabaseError(kNoPostgres);
#endif
  }
  return std::make_unique<SqliteDatabase>(std::filesystem::path(where) / "iskarn.sqlite");
}

std::string describeDatabase(const std::string& where) {
  if (!isPostgresUrl(where)) return (std::filesystem::path(where) / "iskarn.sqlite").string();
  // postgresql://user:password@host/db?host=...&password=...: the password is cut out of the
  // authority part and out of the query's parameters.
  const size_t question = where.find('?');
  std::string url = where.substr(0, question);
  const size_t authority = url.find("://") + 3;
  const size_t at = url.rfind('@', url.find('/', authority));
  if (at != std::string::npos && at >= authority) {
    const size_t colon = url.find(':', authority);
    if (colon < at) url.replace(colon, at - colon, ":***");
  }
  if (question == std::string::npos) return url;
  std::string_view query = std::string_view(where).substr(question + 1);
  char separator = '?';
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    url += separator;
    separator = '&';
    url += pair.starts_with("password=") ? std::string_view("password=***") : pair;
  }
  return url;
}

}  // namespace server::store
