// The type-ahead buffer: keys in the order pressed, 15 at most; keys pressed while it is full
// are lost. The break key (code 3) stops the sound as it arrives.
#pragma once

#include <deque>
#include <string>

namespace console {

class KeyQueue {
 public:
  static constexpr size_t kCapacity = 15;
  // A holding queue is no type-ahead: it keeps every key and lets the break key pass like any
  // other (for a backend that looks at keys before the program's type-ahead gets them).
  enum class Role { typeAhead, holding };
  explicit KeyQueue(Role role = Role::typeAhead) : role_(role) {}

  void push(std::string key);
  bool empty() const { return keys_.empty(); }
  std::string pop();
  void clear() { keys_.clear(); }
  size_t size() const { return keys_.size(); }

 private:
  Role role_;
  std::deque<std::string> keys_;
};

// Key texts of the two-character keys.
inline std::string extendedKey(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

}  // namespace console
