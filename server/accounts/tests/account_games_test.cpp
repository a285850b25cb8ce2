#include "server/accounts/account_games.h"

#include <gtest/gtest.h>

namespace server::accounts {
namespace {

TEST(AccountGames, HoldsEachAccountToItsLimitUntilItsGamesEnd) {
  AccountGames games(2);
  EXPECT_TRUE(games.mayStart(7));
  games.started(7, "g1");
  games.started(7, "g2");
  EXPECT_FALSE(games.mayStart(7));
  EXPECT_TRUE(games.mayStart(8));  // another account's games are its own
  games.started(7, "g2");          // the same game again counts once
  EXPECT_EQ(games.running(7), 2);
  games.ended("anonymous");  // a game of no account
  EXPECT_FALSE(games.mayStart(7));
  games.ended("g1");
  EXPECT_TRUE(games.mayStart(7));
  games.ended("g1");  // ended twice
  EXPECT_EQ(games.running(7), 1);
  games.ended("g2");
  EXPECT_EQ(games.running(7), 0);
}

}  // namespace
}  // namespace server::accounts
