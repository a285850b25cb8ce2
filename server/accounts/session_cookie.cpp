/*
 * Finds the login cookie in a Cookie header and writes the Set-Cookie values for it. Reading walks
 * the pairs between semicolons and returns a view into the header, while setting and clearing
 * share one list of attributes.
 */
#include "server/accounts/session_cookie.h"

namespace server::accounts {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string attributes(std::chrono::seconds lifetime, bool secure) {
  std::string out = "; HttpOnly; SameSite=Strict; Path=/; Max-Age=";
  out += std::to_string(lifetime.count());
  if (secure) out += "; Secure";
  return out;
}

}  // namespace

// The result points into the caller's header text, which must outlive it.
std::string_view sessionCookieValue(std::string_view cookieHeader) {
  while (!cookieHeader.empty()) {
    const size_t semicolon = cookieHeader.find(';');
    const std::string_view pair = trimmed(cookieHeader.substr(0, semicolon));
    // Split at the first equals sign, so a value may hold others.
    const size_t equals = pair.find('=');
    if (equals != std::string_view::npos && trimmed(pair.substr(0, equals)) == kSessionCookie) {
      std::string_view value = trimmed(pair.substr(equals + 1));
      // The length test keeps a single quote mark from counting as both ends.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      // The first cookie of the name wins, even with an empty value.
      return value;
    }
    if (semicolon == std::string_view::npos) break;
    cookieHeader.remove_prefix(semicolon + 1);
  }
  return {};
}

std::string sessionCookieSetting(std::string_view token, std::chrono::seconds lifetime,
                                 bool secure) {
  return std::string(kSessionCookie) + "=" + std::string(token) + attributes(lifetime, secure);
}

// Browsers tell cookies apart by name, domain and path, so the same Path is needed to replace the
// one that was set. Max-Age=0 ends it.
std::string sessionCookieClearing(bool secure) {
  return std::string(kSessionCookie) + "=" + attributes(std::chrono::seconds(0), secure);
}

}  // namespace server::accounts
