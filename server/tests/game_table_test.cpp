/*
 * Checks a table that finds shared games by id or by a player's token, and the token helpers it
 * depends on. Games are added under a token's digest but looked up with the token itself, so the
 * digest alone opens nothing. The table is bounded, and removing a game frees its place and ends
 * both ways of finding it.
 */
#include "server/game_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "server/token.h"

namespace server {
namespace {

struct FakeGame {
  std::string name;
};

TEST(GameTable, FindsAGameByItsIdAndByItsPlayersTokenAlone) {
  GameTable<FakeGame> table(10);
  const std::string tokenA = newToken();
  const std::string tokenB = newToken();
  auto a = std::make_shared<FakeGame>(FakeGame{"a"});
  auto b = std::make_shared<FakeGame>(FakeGame{"b"});
  // ASSERT, because the lookups below mean nothing unless both games are in the table.
  ASSERT_TRUE(table.add("aaaaaaaaaaaa", tokenDigest(tokenA), a));
  ASSERT_TRUE(table.add("bbbbbbbbbbbb", tokenDigest(tokenB), b));
  EXPECT_EQ(table.find("aaaaaaaaaaaa"), a);
  EXPECT_EQ(table.find("cccccccccccc"), nullptr);
  EXPECT_EQ(table.findByToken(tokenA), a);
  EXPECT_EQ(table.findByToken(tokenB), b);
  // Neither a digest, nor a token of another form, nor a token with one digit changed.
  EXPECT_EQ(table.findByToken(tokenDigest(tokenA)), nullptr);
  EXPECT_EQ(table.findByToken(""), nullptr);
  std::string changed = tokenA;
  // Swapping between '0' and '1' guarantees a different digit that is still hex, so the token
  // keeps its form and can fail only for matching no game.
  changed[10] = changed[10] == '0' ? '1' : '0';
  EXPECT_EQ(table.findByToken(changed), nullptr);
}

TEST(GameTable, RefusesATakenIdAndAFullTableAndForgetsARemovedGame) {
  GameTable<FakeGame> table(2);
  const std::string token = newToken();
  EXPECT_TRUE(table.add("aaaaaaaaaaaa", tokenDigest(token), std::make_shared<FakeGame>()));
  // The table holds one game of two here, so the taken id is the only reason to refuse.
  EXPECT_FALSE(table.add("aaaaaaaaaaaa", tokenDigest(newToken()), std::make_shared<FakeGame>()));
  EXPECT_TRUE(table.add("bbbbbbbbbbbb", tokenDigest(newToken()), std::make_shared<FakeGame>()));
  EXPECT_TRUE(table.full());
  EXPECT_FALSE(table.add("cccccccccccc", tokenDigest(newToken()), std::make_shared<FakeGame>()));
  EXPECT_TRUE(table.remove("aaaaaaaaaaaa"));
  EXPECT_FALSE(table.remove("aaaaaaaaaaaa"));
  EXPECT_EQ(table.findByToken(token), nullptr);
  // The id refused a moment ago now fits, because the removal brought the table from two games to
  // one.
  EXPECT_TRUE(table.add("cccccccccccc", tokenDigest(newToken()), std::make_shared<FakeGame>()));
  std::vector<std::string> ids;
  table.forEach([&](const std::string& id, const auto&) { ids.push_back(id); });
  // The comparison includes the order, so forEach has to visit "bbbbbbbbbbbb" before
  // "cccccccccccc".
  EXPECT_EQ(ids, (std::vector<std::string>{"bbbbbbbbbbbb", "cccccccccccc"}));
}

TEST(Tokens, AreFreshHexAndComparedByContentOnly) {
  const std::string a = newToken();
  EXPECT_TRUE(looksLikeToken(a));
  EXPECT_NE(a, newToken());
  EXPECT_TRUE(looksLikeGameId(newGameId()));
  EXPECT_FALSE(looksLikeToken(a.substr(1)));
  // G is the first letter past the hex digits.
  EXPECT_FALSE(looksLikeToken(std::string(64, 'G')));
  EXPECT_EQ(tokenDigest("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");  // SHA-1 of "abc"
  // Three cases: equal texts, a difference in the last character only, and a text that is a prefix
  // of the other, where the lengths alone must decide.
  EXPECT_TRUE(sameInConstantTime("abcd", "abcd"));
  EXPECT_FALSE(sameInConstantTime("abcd", "abce"));
  EXPECT_FALSE(sameInConstantTime("abcd", "abc"));
}

}  // namespace
}  // namespace server
