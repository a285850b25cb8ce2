/*
 * Keys join at the back and leave at the front. notePressed runs ahead of the capacity check, and
 * pop takes the front unchecked, so callers must test empty() first.
 */
#include "console/core/key_queue.h"

#include "console/core/keyboard.h"
#include "console/core/sound_hooks.h"

namespace console {

void notePressed(const std::string& key) {
  if (key != "\x03") return;
  stopSound();
  noteBreakRequest();
}

void KeyQueue::push(std::string key) {
  notePressed(key);
  store(std::move(key));
}

void KeyQueue::store(std::string key) {
  if (keys_.size() >= kCapacity) return;
  keys_.push_back(std::move(key));
}

std::string KeyQueue::pop() {
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace console
