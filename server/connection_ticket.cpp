/*
 * Moves a connection's count from one address to another and, at destruction, gives the count back
 * and logs one line put together from what was gathered on the way.
 */
#include "server/connection_ticket.h"

#include <cstdio>

#include "server/server_log.h"

namespace server {

ConnectionTicket::ConnectionTicket(std::shared_ptr<ConnectionCounter> counter, std::string address,
                                   bool counted)
    : counter_(std::move(counter)), address_(std::move(address)), counted_(counted) {}

bool ConnectionTicket::speakFor(const std::string& address) {
  if (counted_ && address == address_) return true;
  // Admitted under the new address before the old one is released: a refusal leaves address_ and
  // counted_ untouched, so the destructor still releases the address that holds the count.
  if (!counter_->admit(address)) return false;
  if (counted_) counter_->release(address_);
  address_ = address;
  counted_ = true;
  return true;
}

ConnectionTicket::~ConnectionTicket() {
  if (counted_) counter_->release(address_);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - opened_).count();
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.1f s", seconds);
  std::string line = "connection " + address_;
  line += endpoint_.empty() ? " http" : " " + endpoint_;
  if (endpoint_.empty()) line += " " + std::to_string(requests_) + " requests";
  if (!game_.empty()) line += " game " + game_;
  line += ", " + std::string(duration);
  line += ending_.empty() ? ", closed" : ", " + ending_;
  logLine(line);
}

}  // namespace server
