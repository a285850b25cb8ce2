#include "server/accounts/account_limits.h"

#include <gtest/gtest.h>

namespace server::accounts {
namespace {

using std::chrono::seconds;

TEST(AccountLimits, CountsEachNameOfAnAddressAndTheAddressApart) {
  AccountLimits limits(30, 10);
  const Clock::time_point start{};
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(limits.attempt("1.2.3.4", "BRAND", start)) << i;
  EXPECT_EQ(limits.attempt("1.2.3.4", "BRAND", start), seconds(60));
  // Another name, and the same name from another address, are still let through.
  EXPECT_FALSE(limits.attempt("1.2.3.4", "ASTRA", start));
  EXPECT_FALSE(limits.attempt("5.6.7.8", "BRAND", start));
  // The address's 30 in all: 11 taken so far (the refused one not counted).
  for (int i = 0; i < 19; ++i) {
    EXPECT_FALSE(limits.attempt("1.2.3.4", "N" + std::to_string(i), start)) << i;
  }
  EXPECT_TRUE(limits.attempt("1.2.3.4", "OTHER", start));
  EXPECT_TRUE(limits.attempt("1.2.3.4", "", start));
  EXPECT_FALSE(limits.attempt("5.6.7.8", "", start));
}

TEST(AccountLimits, SaysWhenToTryAgainAndLetsItThen) {
  AccountLimits limits(3, 2);
  const Clock::time_point start{};
  EXPECT_FALSE(limits.attempt("a", "X", start));
  EXPECT_FALSE(limits.attempt("a", "X", start + seconds(10)));
  EXPECT_EQ(limits.attempt("a", "X", start + std::chrono::milliseconds(20500)), seconds(40));
  EXPECT_EQ(limits.attempt("a", "X", start + std::chrono::milliseconds(59900)), seconds(1));
  EXPECT_FALSE(limits.attempt("a", "X", start + seconds(60)));
}

TEST(AccountLimits, ASweepOfAGrownTableForgetsEndedWindowsAlone) {
  AccountLimits limits(1, 1);
  const Clock::time_point start{};
  for (int i = 0; i < 20000; ++i) EXPECT_FALSE(limits.attempt("a" + std::to_string(i), "", start));
  // Half a minute on, the sweep finds no window over: every address is still held.
  EXPECT_FALSE(limits.attempt("late", "", start + seconds(30)));
  EXPECT_TRUE(limits.attempt("a0", "", start + seconds(30)));
  EXPECT_TRUE(limits.attempt("a19999", "", start + seconds(30)));
  // A minute on, they are over and may try again; the late one's window is not.
  const Clock::time_point later = start + seconds(61);
  EXPECT_FALSE(limits.attempt("a0", "", later));
  EXPECT_FALSE(limits.attempt("a12345", "", later));
  EXPECT_TRUE(limits.attempt("late", "", later));
}

}  // namespace
}  // namespace server::accounts
