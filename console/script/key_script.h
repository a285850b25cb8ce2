// The key script of the scripted console: tokens read one at a time from a byte source, never
// ahead, so that what is left passes to the next program at a hand-over.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace console {

struct ScriptToken {
  enum class Kind { key, wait, dump, end };
  Kind kind = Kind::end;
  std::string key;         // key: the key text
  int64_t waitMicros = 0;  // wait: virtual time before the next key
};

// A malformed token; `what` names it.
struct KeyScriptError {
  std::string what;
};

class KeyScriptReader {
 public:
  // `nextByte` returns the next byte of the script, or -1 at its end.
  explicit KeyScriptReader(std::function<int()> nextByte) : nextByte_(std::move(nextByte)) {}
  ScriptToken next();  // throws KeyScriptError

 private:
  std::function<int()> nextByte_;
};

}  // namespace console
