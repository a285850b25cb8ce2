/*
 * Tests the strict reading of request bodies: one document that uses most of what is allowed and
 * is then queried, and a list of malformed ones that must give nothing.
 */
#include "server/accounts/request_body.h"

#include <gtest/gtest.h>

namespace server::accounts {
namespace {

TEST(RequestBody, ReadsStringsWithEveryEscapeAndBooleans) {
  const auto body = RequestBody::parse(
      " {\"name\" : \"Brand\", \"password\":\"a\\\"b\\\\c\\/\\n\\u00e9\\ud83d\\ude00\","
      "\"watchable\":false}\r\n");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text("name"), "Brand");
  EXPECT_EQ(body->text("password"), "a\"b\\c/\n\xc3\xa9\xf0\x9f\x98\x80");
  // Compares with a flag that is present and false; a missing one would be nullopt and fail.
  EXPECT_EQ(body->flag("watchable"), false);
  EXPECT_FALSE(body->text("watchable"));  // not a string
  EXPECT_FALSE(body->flag("name"));
  EXPECT_FALSE(body->text("missing"));
  EXPECT_FALSE(body->hasOthersThan({"name", "password", "watchable"}));
  EXPECT_TRUE(body->hasOthersThan({"name", "password"}));
  ASSERT_TRUE(RequestBody::parse("{}"));
}

// parse() must refuse each text whole, even where a valid object comes first.
TEST(RequestBody, RefusesAnythingButOneFlatObject) {
  for (const char* text : {
           "",
           "[]",
           "\"name\"",
           "{",
           "{\"name\":\"Brand\"",
           "{\"name\":\"Brand\",}",
           "{\"name\":\"Brand\"} x",
           "{\"name\":\"Brand\"}{}",
           "{\"name\":\"Brand\",\"name\":\"Other\"}",  // twice
           "{\"n\":1}",
           "{\"n\":null}",
           "{\"n\":{}}",
           "{\"n\":[\"a\"]}",
           "{\"n\":tru}",
           "{n:\"a\"}",
           "{'n':'a'}",
           "{\"n\":\"a\tb\"}",   // a raw control character
           "{\"n\":\"\\x41\"}",  // no such escape
           "{\"n\":\"\\u00g1\"}",
           "{\"n\":\"\\ud83d\"}",  // a lone high surrogate
           "{\"n\":\"\\ude00\"}",  // a lone low surrogate
           "{\"n\":\"abc}",
       }) {
    EXPECT_FALSE(RequestBody::parse(text)) << text;
  }
}

}  // namespace
}  // namespace server::accounts
