/*
 * Holds one client's unsent messages, with bytes_ always the sum of their sizes, including the one
 * being written.
 */
#include "server/outgoing_queue.h"

namespace server {

bool OutgoingQueue::push(const Outgoing& message) {
  const size_t size = message.bytes->size();
  if (bytes_ + size > maxBytes_) return false;
  bytes_ += size;
  messages_.push_back(message);
  return true;
}

void OutgoingQueue::replaceWaiting(const Outgoing& message) {
  // startWriting() handed out a reference to the front message, so it must stay in place until
  // finishWriting(). The replacement is queued without testing the bound.
  const size_t keep = writing_ ? 1 : 0;
  while (messages_.size() > keep) {
    bytes_ -= messages_.back().bytes->size();
    messages_.pop_back();
  }
  bytes_ += message.bytes->size();
  messages_.push_back(message);
}

const Outgoing& OutgoingQueue::startWriting() {
  writing_ = true;
  return messages_.front();
}

void OutgoingQueue::finishWriting() {
  writing_ = false;
  bytes_ -= messages_.front().bytes->size();
  messages_.pop_front();
}

}  // namespace server
