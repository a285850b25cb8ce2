// The limits on attempts to log in, to register and to change a password: so many a minute from
// one address, and fewer for one name from one address, counted in fixed windows of a minute.
// A refused attempt learns when its window ends (the Retry-After of its answer). Pure: the time
// is passed in. Memory stays bounded: windows that ended are forgotten as the table grows.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "server/rate_limit.h"

namespace server::accounts {

class AccountLimits {
 public:
  AccountLimits(int perAddress, int perAddressAndName,
                std::chrono::seconds window = std::chrono::seconds(60));

  // Counts an attempt from `address` for the name whose key is `nameKey` ("" for none: only the
  // address's count). Nullopt when it may go on; else the time until it may try again (and the
  // attempt is not counted).
  std::optional<std::chrono::seconds> attempt(const std::string& address,
                                              const std::string& nameKey, Clock::time_point now);

 private:
  struct Window {
    Clock::time_point start;
    int count = 0;
  };
  // The window of `key` at `now`, a fresh one when its minute is over.
  Window& windowOf(std::map<std::string, Window>& windows, const std::string& key,
                   Clock::time_point now);
  void forgetEnded(std::map<std::string, Window>& windows, Clock::time_point now);
  std::chrono::seconds left(const Window& window, Clock::time_point now) const;

  int perAddress_;
  int perAddressAndName_;
  std::chrono::seconds window_;
  std::map<std::string, Window> addresses_;
  std::map<std::string, Window> names_;  // keyed by address, a NUL, and the name's key
};

}  // namespace server::accounts
