// The store: one connection to the server's database, SQLite (embedded, the default) or
// PostgreSQL, behind the same small interface. Every query's SQL is the same for both; its
// parameters are written $1, $2, ... and always sent bound, never spliced into the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace server::store {

struct Bytes {  // a BLOB / BYTEA value
  std::string data;
};
using Value = std::variant<std::nullptr_t, int64_t, double, std::string, Bytes>;

class DatabaseError : public std::runtime_error {
  using runtime_error::runtime_error;
};

// One row of a result, each column in its text form; a NULL is nullopt; BLOB/BYTEA columns
// arrive as their raw bytes. The accessors throw DatabaseError on a NULL or a malformed number.
struct Row {
  std::vector<std::optional<std::string>> columns;
  int64_t integer(size_t i) const;
  double real(size_t i) const;
  const std::string& text(size_t i) const;
  bool isNull(size_t i) const;
};

// One connection; not thread-safe (DatabaseWorkers gives each thread its own).
class Database {
 public:
  virtual ~Database() = default;
  // Both run one statement and throw DatabaseError when it fails.
  virtual std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  virtual int64_t execute(std::string_view sql,
                          const std::vector<Value>& params = {}) = 0;  // rows changed
  virtual std::string_view kind() const = 0;                           // "sqlite" or "postgresql"

  // One transaction: begun, fn run, committed; rolled back if fn throws (and rethrown). Not
  // nested. After a DatabaseError inside fn, let it propagate: PostgreSQL refuses every
  // further statement of a transaction that has failed one.
  template <class Fn>
  auto transaction(Fn&& fn) -> decltype(fn());

 protected:
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;  // gives up quietly when the connection is gone
};

template <class Fn>
auto Database::transaction(Fn&& fn) -> decltype(fn()) {
  begin();
  try {
    if constexpr (std::is_void_v<decltype(fn())>) {
      fn();
      commit();
    } else {
      auto result = fn();
      commit();
      return result;
    }
  } catch (...) {
    rollback();
    throw;
  }
}

// "postgresql://..." (or "postgres://...") opens libpq; anything else is a directory holding
// iskarn.sqlite. Throws DatabaseError.
std::unique_ptr<Database> openDatabase(const std::string& where);
// Brings the schema to its latest version (at start); throws DatabaseError, also when the
// database's schema is newer than this server knows.
void migrate(Database&);

// Where a database is, for a log line: a URL without its password.
std::string describeDatabase(const std::string& where);
bool isPostgresUrl(std::string_view where);
// Whether this build has PostgreSQL (it is left out where libpq's development files were not
// found); the reason in words when it has not.
bool hasPostgres();
extern const char kNoPostgres[];

}  // namespace server::store
