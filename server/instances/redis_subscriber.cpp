/*
 * Keeps a set of wanted channels subscribed on a connection owned by one worker thread, and posts
 * what arrives to the event loop. subscribe() and unsubscribe() only record the wish under the
 * mutex and then wake the thread through an eventfd, so the hiredis context is touched by that
 * thread alone. run() makes connections and serve() works on one until it fails or a stop is seen.
 */
#include "server/instances/redis_subscriber.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "server/server_log.h"

namespace server::instances {
namespace {

// One redisBufferWrite may send just part of the buffer; done becomes 1 when nothing is left.
bool flush(redisContext* context) {
  int done = 0;
  while (!done) {
    if (redisBufferWrite(context, &done) == REDIS_ERR) return false;
  }
  return true;
}

void append(redisContext* context, const char* command, const std::string& name) {
  redisAppendCommand(context, "%s %b", command, name.data(), name.size());
}

// Built with the reply's length, so zero bytes inside a binary payload survive. A null reply or
// one of another type gives an empty string.
std::string textOf(const redisReply* reply) {
  return reply && (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS)
             ? std::string(reply->str, reply->len)
             : std::string();
}

}  // namespace

RedisSubscriber::RedisSubscriber(asio::io_context& io, RedisAddress address,
                                 std::vector<std::string> patterns, Deliver deliver)
    : io_(io),
      address_(std::move(address)),
      patterns_(std::move(patterns)),
      deliver_(std::make_shared<Deliver>(std::move(deliver))),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  thread_ = std::thread([this] { run(); });
}

// stopping_ is set before the wake-up, so the woken thread finds it. The descriptor is closed
// after the join because the thread polls and reads it until it returns.
RedisSubscriber::~RedisSubscriber() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  ::close(wakeFd_);
}

void RedisSubscriber::wake() {
  // An eventfd adds up what is written, so several wake-ups may be seen as one; serve() therefore
  // takes all of changes_ each time.
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void RedisSubscriber::subscribe(const std::string& channel) {
  {
    std::lock_guard lock(mutex_);
    // Joining a channel already in the set queues no command; unsubscribe() likewise ignores one
    // that is not there.
    if (!channels_.insert(channel).second) return;
    changes_.push_back({true, channel});
  }
  wake();
}

void RedisSubscriber::unsubscribe(const std::string& channel) {
  {
    std::lock_guard lock(mutex_);
    if (!channels_.erase(channel)) return;
    changes_.push_back({false, channel});
  }
  wake();
}

void RedisSubscriber::run() {
  std::chrono::milliseconds pause{100};
  bool logged = false;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    std::string error;
    redisContext* context = connectRedis(address_, error);
    if (context) {
      pause = std::chrono::milliseconds(100);
      logged = false;
      serve(context);
      redisFree(context);
      continue;
    }
    if (!logged) logLine("redis: the subscriber cannot connect: " + error);
    logged = true;
    // The pause is a wait on the wake-up descriptor, so that a stop ends it at once.
    pollfd wakeUp{wakeFd_, POLLIN, 0};
    ::poll(&wakeUp, 1, static_cast<int>(pause.count()));
    pause = std::min(pause * 2, std::chrono::milliseconds(2000));
  }
}

void RedisSubscriber::serve(redisContext* context) {
  {
    std::lock_guard lock(mutex_);
    // channels_ already reflects the pending changes, so a new connection sends the full set and
    // forgets them. Both happen under one lock: a later change lands in changes_ and is sent by
    // the loop below.
    changes_.clear();
    for (const std::string& pattern : patterns_) append(context, "PSUBSCRIBE", pattern);
    for (const std::string& channel : channels_) append(context, "SUBSCRIBE", channel);
  }
  if (!flush(context)) return;
  for (;;) {
    pollfd waits[2] = {{context->fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[1].revents & POLLIN) {
      uint64_t count = 0;
      // The read resets the counter and must come before the swap: a change recorded after the
      // swap then leaves the descriptor readable, and the next poll returns for it.
      [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
      std::vector<Change> changes;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        changes.swap(changes_);
      }
      for (const Change& change : changes) {
        append(context, change.join ? "SUBSCRIBE" : "UNSUBSCRIBE", change.channel);
      }
      if (!changes.empty() && !flush(context)) return;
    }
    if (!(waits[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    if (redisBufferRead(context) != REDIS_OK) {
      logLine(std::string("redis: the subscriber's connection failed: ") + context->errstr);
      return;
    }
    void* got = nullptr;
    // One read may bring several messages or only part of one; the loop ends with got null, and a
    // partial message stays in the reader until more bytes come.
    while (redisGetReplyFromReader(context, &got) == REDIS_OK && got) {
      const auto* reply = static_cast<redisReply*>(got);
      // ["message", channel, payload] or ["pmessage", pattern, channel, payload]
      if (reply->type == REDIS_REPLY_ARRAY && reply->elements >= 3) {
        const std::string kind = textOf(reply->element[0]);
        // For "message" the channel is element 1 and the payload 2; for "pmessage" they are 2 and
        // 3. Subscription confirmations also have three elements, so the kind is checked as well.
        const size_t at = kind == "pmessage" ? 2 : 1;
        if ((kind == "message" || kind == "pmessage") && reply->elements > at + 1) {
          // The handler shares ownership of the function object, which therefore outlives this
          // subscriber if the handler is still queued.
          asio::post(io_,
                     [deliver = deliver_, channel = textOf(reply->element[at]),
                      payload = textOf(reply->element[at + 1])] { (*deliver)(channel, payload); });
        }
      }
      freeReplyObject(got);
      got = nullptr;
    }
  }
}

}  // namespace server::instances
