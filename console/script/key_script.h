// The key script of the scripted console: tokens read one at a time from a byte source, never
// ahead, so that what is left passes to the next program at a hand-over. Comments are skipped;
// every token knows the line of the script it began on, counted from `firstLine`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace console {

struct ScriptToken {
  // press: {break S}, the break key pressed during a wait (it reaches the type-ahead later)
  enum class Kind { key, wait, at, press, program, clock, dump, end };
  Kind kind = Kind::end;
  std::string key;              // key: the key text; program: the program's name
  int64_t waitMicros = 0;       // wait: virtual time before the next key
  int64_t atMicros = 0;         // at, press: a moment on the program's clock
  int64_t clockHundredths = 0;  // clock: the time of day the program's clock starts at
  long line = 0;                // the line of the script the token began on
};

// A malformed token; `what` names it. `atEnd`: the script ends inside the token (a recording
// cut short may end so).
struct KeyScriptError {
  std::string what;
  bool atEnd = false;
};

class KeyScriptReader {
 public:
  // `nextByte` returns the next byte of the script, or -1 at its end.
  explicit KeyScriptReader(std::function<int()> nextByte, long firstLine = 1)
      : nextByte_(std::move(nextByte)), line_(firstLine) {}
  ScriptToken next();  // throws KeyScriptError
  // The line the next byte is on.
  long line() const { return line_; }

 private:
  int byte();

  std::function<int()> nextByte_;
  long line_;
};

// The token that stands for a key text of pollKey in a script (a character, a name in braces,
// {code N} or {scan N}); empty for a text that is no key.
std::string keyToken(std::string_view key);

// The canonical text of a token, as the reader reads it back (for a token that must be handed on
// to the next program unread).
std::string tokenText(const ScriptToken& token);

// "HH:MM:SS.cc" of a time of day in hundredths.
std::string clockTokenTime(int64_t hundredths);

}  // namespace console
