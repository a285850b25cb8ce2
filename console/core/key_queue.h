// The type-ahead buffer: keys in the order pressed, 15 at most; keys pressed while it is full
// are lost. The break key (code 3) stops the sound the moment it is pressed, room or not.
#pragma once

#include <deque>
#include <string>

namespace console {

// What a key does the moment it is pressed: the break key stops the sound and leaves a break
// request for a sound wait. A backend that holds keys before the type-ahead takes them calls it
// as it reads each one, and hands them over later with KeyQueue::store.
void notePressed(const std::string& key);

class KeyQueue {
 public:
  static constexpr size_t kCapacity = 15;
  // A key pressed now: notePressed, then kept if there is room.
  void push(std::string key);
  // A key whose press was noted when it was read: only kept, if there is room.
  void store(std::string key);
  bool empty() const { return keys_.empty(); }
  std::string pop();
  void clear() { keys_.clear(); }
  size_t size() const { return keys_.size(); }

 private:
  std::deque<std::string> keys_;
};

// Key texts of the two-character keys.
inline std::string extendedKey(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

}  // namespace console
