/*
 * Refills a bucket lazily, from the time passed between takes, and counts open connections per
 * address, where each successful admit needs one release.
 */
#include "server/rate_limit.h"

#include <algorithm>

namespace server {

TokenBucket::TokenBucket(double perSecond, double burst)
    : perSecond_(perSecond), burst_(burst), tokens_(burst) {}

bool TokenBucket::take(Clock::time_point now, double amount) {
  // A time at or before last_ refills nothing and leaves last_ alone, so no span counts twice. At
  // 10 per second, half a second returns 5 tokens.
  if (started_ && now > last_) {
    const double seconds = std::chrono::duration<double>(now - last_).count();
    tokens_ = std::min(burst_, tokens_ + seconds * perSecond_);
  }
  if (!started_ || now > last_) last_ = now;
  started_ = true;
  if (tokens_ < amount) return false;
  tokens_ -= amount;
  return true;
}

bool ConnectionCounter::admit(const std::string& address) {
  int& open = open_[address];
  if (open >= perAddress_) return false;
  ++open;
  return true;
}

void ConnectionCounter::release(const std::string& address) {
  const auto found = open_.find(address);
  if (found == open_.end()) return;
  // Erasing at zero keeps closed addresses from piling up.
  if (--found->second <= 0) open_.erase(found);
}

int ConnectionCounter::openFrom(const std::string& address) const {
  const auto found = open_.find(address);
  return found == open_.end() ? 0 : found->second;
}

}  // namespace server
