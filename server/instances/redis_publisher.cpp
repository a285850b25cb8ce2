/*
 * Sends messages to Redis from one worker thread, which sleeps until something is queued or the
 * destructor stops it. publish() and the worker share the queue, its byte count and the drop count
 * under one mutex. The worker releases it while connecting and during network traffic, so a slow
 * Redis does not hold up publish().
 */
#include "server/instances/redis_publisher.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <chrono>

#include "server/server_log.h"

namespace server::instances {

RedisPublisher::RedisPublisher(RedisAddress address, size_t maxQueuedBytes)
    : address_(std::move(address)), maxQueuedBytes_(maxQueuedBytes) {
  thread_ = std::thread([this] { run(); });
}

RedisPublisher::~RedisPublisher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

void RedisPublisher::publish(std::string channel, std::string payload) {
  {
    std::lock_guard lock(mutex_);
    const size_t size = channel.size() + payload.size();
    // With a bound of 100 and 90 bytes queued, a message of 10 still fits and one of 11 is
    // dropped. A batch already taken by run() no longer counts.
    if (queuedBytes_ + size > maxQueuedBytes_) {
      ++dropped_;
      return;
    }
    queuedBytes_ += size;
    queue_.push_back({std::move(channel), std::move(payload)});
  }
  ready_.notify_one();
}

void RedisPublisher::run() {
  redisContext* context = nullptr;
  std::chrono::milliseconds pause{100};
  bool logged = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // A stop wins over waiting messages: what is still queued is not sent.
    if (stopping_) break;
    if (!context) {
      lock.unlock();
      std::string error;
      context = connectRedis(address_, error);
      lock.lock();
      if (!context) {
        if (!logged) logLine("redis: the publisher cannot connect: " + error);
        logged = true;
        // What waits is dropped: it would be stale by the time a connection comes.
        queue_.clear();
        queuedBytes_ = 0;
        // Waiting releases the mutex, so publish() can go on queueing; only a stop ends the pause
        // early. Successive failures wait 100, 200, 400, 800, 1600, then 2000 ms.
        ready_.wait_for(lock, pause, [this] { return stopping_; });
        pause = std::min(pause * 2, std::chrono::milliseconds(2000));
        continue;
      }
      logged = false;
      pause = std::chrono::milliseconds(100);
    }
    std::deque<Message> batch;
    batch.swap(queue_);
    queuedBytes_ = 0;
    if (dropped_) {
      logLine("redis: " + std::to_string(dropped_) + " messages dropped (the publisher is behind)");
      dropped_ = 0;
    }
    lock.unlock();
    for (const Message& message : batch) {
      redisAppendCommand(context, "PUBLISH %b %b", message.channel.data(), message.channel.size(),
                         message.payload.data(), message.payload.size());
    }
    bool failed = false;
    // The first redisGetReply also writes out the appended commands. Each PUBLISH has one reply to
    // be read, or the next batch would take this one's leftovers for its own.
    for (size_t i = 0; i < batch.size() && !failed; ++i) {
      void* reply = nullptr;
      failed = redisGetReply(context, &reply) != REDIS_OK;
      if (reply) freeReplyObject(reply);
    }
    if (failed) {
      logLine(std::string("redis: the publisher's connection failed: ") + context->errstr);
      redisFree(context);
      context = nullptr;
    }
    lock.lock();
  }
  if (context) redisFree(context);
}

}  // namespace server::instances
