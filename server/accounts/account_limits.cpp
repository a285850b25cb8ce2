/*
 * Counts attempts in two tables of windows, one by address and one by address and name. attempt
 * takes each window from windowOf, which restarts an ended one, and raises the counts only when no
 * limit refuses.
 */
#include "server/accounts/account_limits.h"

#include <algorithm>

namespace server::accounts {
namespace {

// Past this many windows in a table, the ended ones are swept out.
constexpr size_t kSweepAbove = 10000;

}  // namespace

AccountLimits::AccountLimits(int perAddress, int perAddressAndName, std::chrono::seconds window)
    : perAddress_(perAddress), perAddressAndName_(perAddressAndName), window_(window) {}

void AccountLimits::forgetEnded(std::map<std::string, Window>& windows, Clock::time_point now) {
  // A sweep walks the whole table, so small tables skip it; windowOf restarts a stale window
  // anyway.
  if (windows.size() < kSweepAbove) return;
  std::erase_if(windows, [&](const auto& entry) { return now - entry.second.start >= window_; });
}

AccountLimits::Window& AccountLimits::windowOf(std::map<std::string, Window>& windows,
                                               const std::string& key, Clock::time_point now) {
  // Swept before the lookup, so that the entry whose reference is returned cannot be erased.
  forgetEnded(windows, now);
  auto [found, made] = windows.try_emplace(key, Window{now, 0});
  if (!made && now - found->second.start >= window_) found->second = Window{now, 0};
  return found->second;
}

std::chrono::seconds AccountLimits::left(const Window& window, Clock::time_point now) const {
  // A 60-second window begun 12.3 s ago has 47.7 s left, given as 48.
  const auto rest = window.start + window_ - now;
  // Rounded up: trying again after Retry-After seconds must find the window over.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(rest);
  return std::max(seconds, std::chrono::seconds(1));
}

std::optional<std::chrono::seconds> AccountLimits::attempt(const std::string& address,
                                                           const std::string& nameKey,
                                                           Clock::time_point now) {
  Window& byAddress = windowOf(addresses_, address, now);
  if (byAddress.count >= perAddress_) return left(byAddress, now);
  if (!nameKey.empty()) {
    Window& byName = windowOf(names_, address + '\0' + nameKey, now);
    // Checked before either count rises, so a refusal here leaves the address's count alone too.
    if (byName.count >= perAddressAndName_) return left(byName, now);
    ++byName.count;
  }
  ++byAddress.count;
  return std::nullopt;
}

}  // namespace server::accounts
