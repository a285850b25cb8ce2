// The PostgreSQL backend: one libpq connection. Every value is sent as a bound parameter of a
// statement prepared once per SQL text (BYTEA in binary form); BYTEA columns come back as
// their raw bytes. A lost connection fails the call that finds it (DatabaseError) and is made
// again by the next call; within a transaction, every call until its end fails instead, since
// the transaction went with the connection.
#pragma once

#include <string>
#include <unordered_map>

#include "server/store/database.h"

struct pg_conn;
struct pg_result;

namespace server::store {

class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(std::string url);  // connects; throws DatabaseError
  ~PostgresDatabase() override;
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {}) override;
  int64_t execute(std::string_view sql, const std::vector<Value>& params = {}) override;
  std::string_view kind() const override { return "postgresql"; }

 protected:
  void begin() override;
  void commit() override;
  void rollback() noexcept override;

 private:
  class Result;
  void connect();
  // The connection, made again if it was lost (and not in a transaction).
  pg_conn* connection();
  Result run(std::string_view sql, const std::vector<Value>& params);
  // Throws the failure of `result`, noting a lost connection.
  [[noreturn]] void fail(pg_result* result, std::string_view sql);

  const std::string url_;  // never in a message: it may hold a password
  pg_conn* conn_ = nullptr;
  std::unordered_map<std::string, std::string> statements_;  // SQL and types -> its name
  unsigned nextStatement_ = 0;
  bool inTransaction_ = false;
  bool transactionLost_ = false;
};

}  // namespace server::store
