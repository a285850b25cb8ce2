/*
 * Tests the cookie's reading and writing. Headers are checked against the value they should yield,
 * and the Set-Cookie texts are compared whole, so a change in the order or spelling of an
 * attribute fails here.
 */
#include "server/accounts/session_cookie.h"

#include <gtest/gtest.h>

namespace server::accounts {
namespace {

TEST(SessionCookie, IsFoundAmongOthersAndByItsWholeName) {
  struct Case {
    std::string header;
    std::string value;
  };
  // Blanks, quotes and neighbours must not disturb the value, longer names that contain the
  // cookie's name must not match, and the first of two wins.
  const Case cases[] = {
      {"iskarn_session=abc", "abc"},
      {"theme=dark; iskarn_session=abc; lang=en", "abc"},
      {"theme=dark;iskarn_session=abc", "abc"},
      {"  iskarn_session = abc  ", "abc"},
      {"iskarn_session=\"abc\"", "abc"},
      {"xiskarn_session=abc; iskarn_session_old=def", ""},
      {"iskarn_session", ""},
      {"", ""},
      {"iskarn_session=first; iskarn_session=second", "first"},
  };
  for (const Case& c : cases) EXPECT_EQ(sessionCookieValue(c.header), c.value) << c.header;
}

TEST(SessionCookie, IsSetHttpOnlyStrictForTheSiteAndSecureBehindTheProxy) {
  // 2592000 seconds are 30 days.
  EXPECT_EQ(sessionCookieSetting("TOKEN", std::chrono::seconds(2592000), false),
            "iskarn_session=TOKEN; HttpOnly; SameSite=Strict; Path=/; Max-Age=2592000");
  EXPECT_EQ(sessionCookieSetting("TOKEN", std::chrono::seconds(60), true),
            "iskarn_session=TOKEN; HttpOnly; SameSite=Strict; Path=/; Max-Age=60; Secure");
  EXPECT_EQ(sessionCookieClearing(true),
            "iskarn_session=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0; Secure");
}

}  // namespace
}  // namespace server::accounts
