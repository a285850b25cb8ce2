// The backends' fixture: a directory of its own for SQLite, an emptied schema for PostgreSQL.
#include "server/store/tests/backends.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

namespace server::store::testing {

void BackendTest::SetUp() {
  if (!postgres()) {
    // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
    // writable string and holds the real path afterwards.
    std::string pattern = ::testing::TempDir() + "store-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Only this branch sets directory_, which is how TearDown knows there is something to remove.
    directory_ = where_ = pattern;
    return;
  }
  const char* url = std::getenv("ISKARN_TEST_POSTGRES");
  if (!url || !*url || !hasPostgres()) {
    const char* why = hasPostgres() ? std::getenv("ISKARN_TEST_POSTGRES_UNAVAILABLE") : kNoPostgres;
    const std::string reason =
        why && *why ? why
                    : "ISKARN_TEST_POSTGRES is not set (the store_tests_postgresql test sets it)";
    const char* required = std::getenv("ISKARN_REQUIRE_POSTGRES");
    // FAIL and GTEST_SKIP both return from SetUp, so without a usable URL the schema below is
    // never touched.
    if (required && std::string(required) == "1") FAIL() << "PostgreSQL is required: " << reason;
    GTEST_SKIP() << "no PostgreSQL: " << reason;
  }
  where_ = url;
  // open() reads where_, so the URL must be stored first.
  std::unique_ptr<Database> db = open();
  db->execute("DROP SCHEMA IF EXISTS public CASCADE");
  db->execute("CREATE SCHEMA public");
}

void BackendTest::TearDown() {
  if (!directory_.empty()) std::filesystem::remove_all(directory_);
}

std::string backendName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param == "sqlite" ? "SQLite" : "PostgreSQL";
}

}  // namespace server::store::testing
