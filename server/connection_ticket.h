// A connection's place among the server's open connections, held from its accept to its end
// (through the HTTP session and the WebSocket it may become): it keeps the count of its address
// and writes the connection's one log line when it goes.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "server/rate_limit.h"

namespace server {

class ConnectionTicket {
 public:
  // `counted`: the connection was admitted under `address` (a proxy's connection is counted
  // only once its request names its client).
  ConnectionTicket(std::shared_ptr<ConnectionCounter> counter, std::string address, bool counted);
  ~ConnectionTicket();
  ConnectionTicket(const ConnectionTicket&) = delete;
  ConnectionTicket& operator=(const ConnectionTicket&) = delete;

  const std::string& address() const { return address_; }
  // The connection speaks for the client at `address` (a proxy's client): counted under it
  // instead; false (counted as before) when that address has its limit open already.
  bool speakFor(const std::string& address);
  // What the log line says of the connection: the endpoint, the game, and how it ended (the
  // first reason given stays).
  void setEndpoint(std::string endpoint) { endpoint_ = std::move(endpoint); }
  void setGame(std::string game) { game_ = std::move(game); }
  void setEnding(const std::string& why) {
    if (ending_.empty()) ending_ = why;
  }
  void countRequest() { ++requests_; }

 private:
  std::shared_ptr<ConnectionCounter> counter_;
  std::string address_;
  bool counted_;
  std::string endpoint_;
  std::string game_;
  std::string ending_;
  int requests_ = 0;
  std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();
};

}  // namespace server
