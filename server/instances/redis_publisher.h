// The publisher connection to Redis, on a thread of its own, so that the event loop never waits
// on Redis: publish() queues the message (up to a bound of bytes; past it, messages are dropped,
// and a watcher elsewhere sees the gap in the sequence numbers and asks for a whole screen
// again) and the thread sends everything queued in one pipelined write, then reads the replies.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/instances/redis_address.h"

namespace server::instances {

class RedisPublisher {
 public:
  RedisPublisher(RedisAddress address, size_t maxQueuedBytes);
  ~RedisPublisher();
  RedisPublisher(const RedisPublisher&) = delete;
  RedisPublisher& operator=(const RedisPublisher&) = delete;

  void publish(std::string channel, std::string payload);

 private:
  struct Message {
    std::string channel;
    std::string payload;
  };
  void run();

  RedisAddress address_;
  size_t maxQueuedBytes_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Message> queue_;
  size_t queuedBytes_ = 0;
  size_t dropped_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace server::instances
