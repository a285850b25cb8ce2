#include "server/connection_ticket.h"

#include <cstdio>

#include "server/server_log.h"

namespace server {

ConnectionTicket::ConnectionTicket(std::shared_ptr<ConnectionCounter> counter, std::string address)
    : counter_(std::move(counter)), address_(std::move(address)) {}

ConnectionTicket::~ConnectionTicket() {
  counter_->release(address_);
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
