#include "console/core/key_queue.h"

#include "console/core/keyboard.h"
#include "console/core/sound_hooks.h"

namespace console {
namespace {

std::function<void()> gBreakListener;
const void* gBreakListenerOwner = nullptr;
bool gIgnorePresses = false;

}  // namespace

void notePressed(const std::string& key) {
  if (key != "\x03" || gIgnorePresses) return;
  stopSound();
  noteBreakRequest();
  if (gBreakListener) gBreakListener();
}

void listenToBreaks(const void* owner, std::function<void()> listener) {
  gBreakListenerOwner = owner;
  gBreakListener = std::move(listener);
}

void stopListeningToBreaks(const void* owner) {
  if (owner != gBreakListenerOwner) return;
  gBreakListenerOwner = nullptr;
  gBreakListener = nullptr;
}

void ignorePresses(bool ignore) { gIgnorePresses = ignore; }

void KeyQueue::push(std::string key) {
  notePressed(key);
  store(std::move(key));
}

void KeyQueue::store(std::string key) {
  if (role_ == Role::typeAhead && keys_.size() >= kCapacity) return;
  keys_.push_back(std::move(key));
}

std::string KeyQueue::pop() {
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace console
