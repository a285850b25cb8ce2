// The embedded backend: one SQLite connection to a file, in WAL mode (readers never wait for
// the writer), waiting for a busy database up to a timeout, with foreign keys enforced. Each
// SQL text is prepared once and its statement kept for the connection's life.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

#include "server/store/database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace server::store {

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(const std::filesystem::path& file);  // throws DatabaseError
  ~SqliteDatabase() override;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {}) override;
  int64_t execute(std::string_view sql, const std::vector<Value>& params = {}) override;
  std::string_view kind() const override { return "sqlite"; }

 protected:
  void begin() override;
  void commit() override;
  void rollback() noexcept override;

 private:
  // The statement of `sql`, prepared (or found prepared) and bound to `params`.
  sqlite3_stmt* prepared(std::string_view sql, const std::vector<Value>& params);
  [[noreturn]] void fail(const std::string& what) const;

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace server::store
