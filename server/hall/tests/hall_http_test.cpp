/*
 * These tests fix the HTTP edge of the hall: which query strings and recording paths are accepted,
 * and the exact JSON a page of rows becomes. Input is either read into a query or an id, or
 * refused with an empty optional, and a refused query must also leave an error text.
 */
#include "server/hall/hall_http.h"

#include <gtest/gtest.h>

namespace server::hall {
namespace {

TEST(HallHttp, TheQueryOfAPageOfTheHall) {
  std::string error;
  const auto all = parseHallQuery("/api/hall", error);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->limit, 20);
  EXPECT_EQ(all->offset, 0);
  EXPECT_EQ(all->characterType, "");

  // An oversized limit is lowered to 100 rather than refused, and %20 in the player's name is
  // decoded to a blank.
  const auto some =
      parseHallQuery("/api/hall?type=WIZARD&player=Ann%20Lee&limit=500&offset=40", error);
  ASSERT_TRUE(some);
  EXPECT_EQ(some->characterType, "WIZARD");
  EXPECT_EQ(some->player, "Ann Lee");
  EXPECT_EQ(some->limit, 100);
  EXPECT_EQ(some->offset, 40);

  // An empty filter counts as no filter, not as a bad type name.
  EXPECT_EQ(parseHallQuery("/api/hall?type=&player=", error)->characterType, "");

  for (const char* refused : {
           "/api/hall?type=wizard",        // the type names are the game's capitals
           "/api/hall?type=WIZARD'--",     //
           "/api/hall?limit=0",            //
           "/api/hall?limit=-1",           //
           "/api/hall?limit=1e3",          //
           "/api/hall?offset=99999999",    //
           "/api/hall?offset=7&offset=8",  //
           "/api/hall?sort=name",          //
           "/api/hall?player=%zz",         //
           "/api/hall?player=%4",          //
       }) {
    // Cleared on each round, so that a text left by the previous refusal cannot pass for this
    // one's.
    error.clear();
    EXPECT_FALSE(parseHallQuery(refused, error)) << refused;
    EXPECT_FALSE(error.empty()) << refused;
  }
  EXPECT_FALSE(parseHallQuery("/api/hall?player=" + std::string(57, 'x'), error));
}

TEST(HallHttp, ARecordingsIdIsANumberAndNothingElse) {
  EXPECT_EQ(recordingPathId("/api/hall/17/recording"), 17);
  // A leading zero is refused, so an id has one spelling. The twenty-digit number is beyond what
  // 64 bits hold and must not wrap into some other id.
  for (const char* path :
       {"/api/hall//recording", "/api/hall/017/recording", "/api/hall/../17/recording",
        "/api/hall/1a/recording", "/api/hall/-1/recording", "/api/hall/17/recording/",
        "/api/hall/99999999999999999999/recording", "/api/hall/17"}) {
    EXPECT_FALSE(recordingPathId(path)) << path;
  }
}

TEST(HallHttp, APageOfRowsAsJson) {
  HallRow dead;
  dead.id = 3;
  dead.player = "ann";
  dead.name = "M\xc3\xa9RLYN \"X\"";
  dead.characterType = "WIZARD";
  dead.rating = 12;
  dead.turns = 3071;
  dead.treasure = 1.2e7;
  dead.experience = 4410;
  dead.alive = false;
  dead.cause = "DROWNING";
  dead.ended = 1700000000;
  HallRow living = dead;
  living.id = 4;
  living.alive = true;
  living.cause = "";
  living.treasure = 0.5;
  HallQuery query;
  // Two rows against a limit of 1: the second is not printed and only turns "more" to true, which
  // is how the store's extra row is used.
  query.limit = 1;
  // The expected text leaves its raw strings for the two bytes of the accented letter, since
  // escapes are not read inside them. Gold of 1.2e7 must come out as plain digits, without an
  // exponent.
  EXPECT_EQ(hallJson({dead, living}, query),
            R"({"rows":[{"id":3,"player":"ann","name":"M)"
            "\xc3\xa9"
            R"(RLYN \"X\"","type":"WIZARD","rating":12,"turns":3071,"gold":12000000,)"
            R"("experience":4410,"alive":false,"cause":"DROWNING","ended":1700000000}],)"
            R"("more":true,"offset":0,"limit":1})");
  // With the limit equal to the row count nothing follows, and the fraction in the second row's
  // gold is kept.
  query.limit = 2;
  const std::string both = hallJson({dead, living}, query);
  EXPECT_NE(both.find(R"("gold":0.5,)"), std::string::npos) << both;
  EXPECT_NE(both.find(R"("more":false)"), std::string::npos) << both;
}

}  // namespace
}  // namespace server::hall
