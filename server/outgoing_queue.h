// What waits to be written to one WebSocket client, in order, with a bound on its bytes. The
// message being written stays at the front until it is done. A player's queue that overflows
// means a client that does not read (it is closed); a watcher's is replaced by one whole screen,
// which is right whatever was dropped, so a slow watcher never holds up anybody else.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "server/timing_log.h"

namespace server {

struct Outgoing {
  Outgoing(bool isText, std::shared_ptr<const std::string> message,
           std::shared_ptr<KeyTiming> answered = nullptr)
      : text(isText), bytes(std::move(message)), timing(std::move(answered)) {}

  bool text = false;  // a text message (an event), else binary (program messages)
  std::shared_ptr<const std::string> bytes;
  std::shared_ptr<KeyTiming> timing;  // the key this frame answers, when timings are kept
};

class OutgoingQueue {
 public:
  explicit OutgoingQueue(size_t maxBytes) : maxBytes_(maxBytes) {}

  // Queues `message`; false (and not queued) when it would pass the bound.
  bool push(const Outgoing& message);
  // Drops everything not yet being written and queues `message` in its place.
  void replaceWaiting(const Outgoing& message);

  bool empty() const { return messages_.empty(); }
  bool writing() const { return writing_; }
  // The message to write next, marked as being written.
  const Outgoing& startWriting();
  // The message being written is done.
  void finishWriting();
  size_t bytes() const { return bytes_; }
  size_t size() const { return messages_.size(); }

 private:
  size_t maxBytes_;
  std::deque<Outgoing> messages_;
  size_t bytes_ = 0;
  bool writing_ = false;
};

}  // namespace server
