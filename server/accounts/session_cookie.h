// The login cookie, iskarn_session: read from a request's Cookie header, and the Set-Cookie
// values that give it (HttpOnly, SameSite=Strict, for the whole site, for the session's
// lifetime; Secure when the server is reached over TLS through its proxy) and take it back.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace server::accounts {

inline constexpr std::string_view kSessionCookie = "iskarn_session";

// The value of the iskarn_session cookie in a Cookie header, "" when it has none.
std::string_view sessionCookieValue(std::string_view cookieHeader);

std::string sessionCookieSetting(std::string_view token, std::chrono::seconds lifetime,
                                 bool secure);
// The cookie taken back (empty, expired at once).
std::string sessionCookieClearing(bool secure);

}  // namespace server::accounts
