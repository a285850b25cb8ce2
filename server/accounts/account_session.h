// What the rest of the server learns of a request's account: the account its iskarn_session
// cookie logs in, if any. This is the one header of the accounts that other parts include.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace server::accounts {

struct AccountRef {
  int64_t id = 0;
  std::string name;
  bool watchable = true;  // whether others may watch the account's games
};

class AccountSessions {
 public:
  virtual ~AccountSessions() = default;
  // The account that the iskarn_session cookie of `cookieHeader` (a request's whole Cookie
  // header) logs in; nullopt when there is none, or the session has expired, been revoked, or
  // its account is locked. `done` is called later, on the event loop, never from within.
  virtual void whoIs(std::string_view cookieHeader,
                     std::function<void(std::optional<AccountRef>)> done) = 0;
  // How many games one account may have running at once.
  virtual int gamesPerAccount() const = 0;
};

}  // namespace server::accounts
