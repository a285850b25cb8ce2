// The store's tests run over a table of backends: SQLite always (a fresh directory per test),
// PostgreSQL when ISKARN_TEST_POSTGRES names a database (emptied per test). Without one its
// cases are skipped with the reason, or fail when ISKARN_REQUIRE_POSTGRES=1.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/store/database.h"

namespace server::store::testing {

class BackendTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  bool postgres() const { return GetParam() == "postgresql"; }
  // Where the backend's database is, as openDatabase takes it.
  const std::string& where() const { return where_; }
  std::unique_ptr<Database> open() const { return openDatabase(where_); }
  // The column type of raw bytes in this backend's DDL.
  const char* bytesType() const { return postgres() ? "BYTEA" : "BLOB"; }

 private:
  std::string where_;
  std::string directory_;  // SQLite's, removed at the end
};

std::string backendName(const ::testing::TestParamInfo<std::string>& info);

}  // namespace server::store::testing

#define ISKARN_ON_EVERY_BACKEND(Suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values("sqlite", "postgresql"), \
                           ::server::store::testing::backendName)
