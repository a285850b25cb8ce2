/*
 * Checks both directions of the server's JSON: the narrow parser for play requests, and the
 * writers for strings, events and the lobby. Output is compared character for character, so field
 * order and the lack of spaces matter.
 */
#include "server/json_text.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(PlayRequest, ReadsTheTwoFormsAndNothingElse) {
  const auto start = parsePlayRequest(" { \"start\" : true } ");
  ASSERT_TRUE(start);
  EXPECT_TRUE(start->start);
  const auto resume = parsePlayRequest("{\"resume\":\"abc123\"}");
  ASSERT_TRUE(resume);
  EXPECT_FALSE(resume->start);
  EXPECT_EQ(resume->token, "abc123");
  // Some of these are valid JSON and still refused, such as start set to false, an extra field, or
  // an escaped quote inside the token.
  for (const char* bad :
       {"", "{}", "{\"start\":false}", "{\"start\":true,\"x\":1}", "{\"start\":true}}",
        "{\"resume\":1}", "{\"resume\":\"a\\\"b\"}", "{\"other\":true}", "[\"start\"]",
        "{\"start\":true", "{\"resume\":\"unterminated}"}) {
    EXPECT_FALSE(parsePlayRequest(bad)) << bad;
  }
}

TEST(JsonText, EscapesWhatAStringCannotHoldAndWritesTheLobby) {
  EXPECT_EQ(jsonString("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
  EXPECT_EQ(eventJson("error", {{"text", "no \"game\""}}),
            "{\"type\":\"error\",\"text\":\"no \\\"game\\\"\"}");
  EXPECT_EQ(lobbyJson({{"0123456789ab", "BRAND", "land", 12, 3}}),
            "{\"type\":\"lobby\",\"games\":[{\"game\":\"0123456789ab\",\"character\":\"BRAND\","
            "\"screen\":\"land\",\"idleSeconds\":12,\"watchers\":3}]}");
  EXPECT_EQ(lobbyJson({}), "{\"type\":\"lobby\",\"games\":[]}");
}

}  // namespace
}  // namespace server
