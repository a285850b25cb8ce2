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

TEST(AccountGames, KeepsAGameFromWatchersWhileItRunsIfItsAccountSaidSo) {
  AccountGames games(2);
  games.started(7, "shown");
  games.started(8, "kept", false);
  EXPECT_FALSE(games.unwatchable("shown"));
  EXPECT_TRUE(games.unwatchable("kept"));
  EXPECT_FALSE(games.unwatchable("anonymous"));
  games.ended("kept");
  EXPECT_FALSE(games.unwatchable("kept"));  // the id may come again, for another game
}

}  // namespace
}  // namespace server::accounts
