#include "console/core/key_queue.h"

#include "console/core/keyboard.h"
#include "console/core/sound_hooks.h"

namespace console {

void KeyQueue::push(std::string key) {
  if (role_ == Role::holding) {
    keys_.push_back(std::move(key));
    return;
  }
  if (key == "\x03") {
    // The break key stops the sound at once, even when the buffer is full.
    stopSound();
    noteBreakRequest();
  }
  if (keys_.size() >= kCapacity) return;
  keys_.push_back(std::move(key));
}

std::string KeyQueue::pop() {
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace console
