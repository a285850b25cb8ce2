// The subscriber connection to Redis, on a thread of its own: it waits (poll) on the connection
// and on a wake-up descriptor, never spinning; the channels it is asked to join or leave go to
// Redis from that thread, and every message is posted to the event loop. A lost connection is
// made again after a pause, with every channel and pattern subscribed again.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/beast.h"
#include "server/instances/redis_address.h"

namespace server::instances {

class RedisSubscriber {
 public:
  // `deliver(channel, payload)` runs on the event loop of `io`.
  using Deliver = std::function<void(const std::string& channel, const std::string& payload)>;

  RedisSubscriber(asio::io_context& io, RedisAddress address, std::vector<std::string> patterns,
                  Deliver deliver);
  ~RedisSubscriber();
  RedisSubscriber(const RedisSubscriber&) = delete;
  RedisSubscriber& operator=(const RedisSubscriber&) = delete;

  void subscribe(const std::string& channel);
  void unsubscribe(const std::string& channel);

 private:
  struct Change {
    bool join;
    std::string channel;
  };
  void run();
  void wake();
  // Until the connection fails or the subscriber stops.
  void serve(struct redisContext* context);

  asio::io_context& io_;
  RedisAddress address_;
  std::vector<std::string> patterns_;
  std::shared_ptr<Deliver> deliver_;
  int wakeFd_ = -1;
  std::mutex mutex_;
  std::set<std::string> channels_;  // what should be subscribed
  std::vector<Change> changes_;     // not yet sent to Redis
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace server::instances
