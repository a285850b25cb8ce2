/*
 * Tests the hasher with real argon2id hashes and its own threads. The callbacks run inside
 * io.run(), on the test's thread, so they can write to local variables without a lock.
 */
#include "server/accounts/password_hasher.h"

#include <gtest/gtest.h>

#include "server/accounts/login_token.h"

namespace server::accounts {
namespace {

class PasswordHasherTest : public ::testing::Test {
 protected:
  void SetUp() override { initialiseSodium(); }
  // A member of the fixture, so it outlives the hasher that each test makes as a local.
  asio::io_context io;
};

TEST_F(PasswordHasherTest, HashesAsArgon2idAndVerifiesOnTheLoop) {
  PasswordHasher hasher(io, 2, 8);
  std::optional<std::string> hash;
  ASSERT_TRUE(hasher.hash("correct horse", [&](std::optional<std::string> h) { hash = h; }));
  // Returns only after the callback has run, since the queued job holds work of the loop's.
  io.run();
  ASSERT_TRUE(hash);
  EXPECT_TRUE(hash->starts_with("$argon2id$")) << *hash;
  EXPECT_EQ(hash->find("correct horse"), std::string::npos);
  // run() left the loop stopped when its work ran out; without this the next run() would return at
  // once.
  io.restart();
  std::vector<std::pair<std::string, bool>> checks;
  for (const std::string password : {"correct horse", "correct horsf", "", "correct horse "}) {
    ASSERT_TRUE(hasher.verify(*hash, password,
                              [&checks, password](bool ok) { checks.emplace_back(password, ok); }));
  }
  ASSERT_TRUE(hasher.verifyNothing("correct horse",
                                   [&checks](bool ok) { checks.emplace_back("(nothing)", ok); }));
  io.run();
  // Four verifications and the one against nothing. With two threads they may finish in another
  // order, so each answer is kept with its password.
  ASSERT_EQ(checks.size(), 5u);
  for (const auto& [password, ok] : checks) EXPECT_EQ(ok, password == "correct horse") << password;
}

TEST_F(PasswordHasherTest, AFullQueueIsRefusedAtOnce) {
  // One thread, one waiting: of many at once, the first is taken, the second waits, and the
  // rest are refused there and then (their done never called).
  PasswordHasher hasher(io, 1, 1);
  int done = 0;
  int refused = 0;
  for (int i = 0; i < 6; ++i) {
    if (!hasher.hash("password", [&done](std::optional<std::string>) { ++done; })) ++refused;
  }
  // Four when the thread has taken the first job in time for a second to wait, five when it has
  // not.
  EXPECT_GE(refused, 4);
  io.run();
  // Each call is either refused or answered once, none both or neither.
  EXPECT_EQ(done + refused, 6);
}

}  // namespace
}  // namespace server::accounts
