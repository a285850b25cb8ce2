// The limits on what one peer may ask of the server: a token bucket (keys per second, with a
// burst) for each play connection, and a count of the open connections of each address. Pure:
// the time is passed in.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace server {

using Clock = std::chrono::steady_clock;

class TokenBucket {
 public:
  // `perSecond` tokens come back each second, up to `burst`; it starts full.
  TokenBucket(double perSecond, double burst);
  // Takes `amount` tokens at `now`; false (taking none) when fewer are left: the caller is over
  // its rate.
  bool take(Clock::time_point now, double amount = 1.0);

 private:
  double perSecond_;
  double burst_;
  double tokens_;
  Clock::time_point last_{};
  bool started_ = false;
};

class ConnectionCounter {
 public:
  explicit ConnectionCounter(int perAddress) : perAddress_(perAddress) {}
  // Counts a new connection from `address`; false (and not counted) when the address has its
  // limit open already.
  bool admit(const std::string& address);
  // The end of a connection admitted before.
  void release(const std::string& address);
  int openFrom(const std::string& address) const;

 private:
  int perAddress_;
  std::map<std::string, int> open_;
};

}  // namespace server
