#include "console/script/script_player.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/core/clock.h"
#include "console/core/program_end.h"
#include "console/script/screen_dump.h"

namespace console {
namespace {

// An empty poll while the player waits lets a sliver of virtual time pass, so that even a loop
// that forgets to wait cannot stop the clock. A recorded key waits for a moment of the program's
// clock, which only waits move on, as when it was recorded.
constexpr int64_t kEmptyPollMicros = 10;

// A look at the keyboard that takes recorded keys.
constexpr int64_t kLookMicros = 1;

// Virtual time goes no further than this (146,000 years), so that no moment a program reckons
// from it can overflow; a script's moments beyond it come at it.
constexpr int64_t kLastMoment = int64_t{1} << 62;

int64_t momentAfter(int64_t now, int64_t micros) {
  return micros >= kLastMoment - now ? kLastMoment : now + micros;
}

// What a program leaves for the next one at a hand-over: the tokens it read and did not use, and
// where the script stands ("LINE" or "LINE recording": the line the next program starts on and
// whether the script is a recording).
constexpr char kCarryVariable[] = "ISKARN_SCRIPT_CARRY";
constexpr char kStateVariable[] = "ISKARN_SCRIPT_STATE";
constexpr char kRecordingMark[] = " recording";

std::string takeVariable(const char* name) {
  const char* value = std::getenv(name);
  std::string text = value ? value : "";
  ::unsetenv(name);
  return text;
}

}  // namespace

struct ScriptPlayer::HandedOn {
  std::string carry;
  long line = 1;
  bool recording = false;
};

ScriptPlayer::HandedOn ScriptPlayer::handedOn() {
  HandedOn state;
  state.carry = takeVariable(kCarryVariable);
  const std::string where = takeVariable(kStateVariable);
  const long line = std::atol(where.c_str());
  if (line > 0) state.line = line;
  state.recording = where.find(kRecordingMark) != std::string::npos;
  return state;
}

ScriptPlayer::ScriptPlayer(std::function<int()> nextByte,
                           std::function<void(const std::string&)> dump, std::string programName)
    : ScriptPlayer(std::move(nextByte), std::move(dump), std::move(programName), handedOn()) {}

ScriptPlayer::ScriptPlayer(std::function<int()> nextByte,
                           std::function<void(const std::string&)> dump, std::string programName,
                           HandedOn state)
    : reader_(
          [this, nextByte = std::move(nextByte)]() -> int {
            if (carriedAt_ < carried_.size()) {
              return static_cast<unsigned char>(carried_[carriedAt_++]);
            }
            return nextByte();
          },
          state.line),
      dump_(std::move(dump)),
      programName_(std::move(programName)),
      carried_(std::move(state.carry)),
      recording_(state.recording) {}

// A recording cut short may end inside a token: that is its end, as the end of any script. A
// press ({break S}) is kept for the wait it belongs to; the token after it is read instead.
ScriptToken ScriptPlayer::read() {
  for (;;) {
    ScriptToken token;
    try {
      token = reader_.next();
    } catch (const KeyScriptError& error) {
      if (error.atEnd && recording_) return ScriptToken{};
      throw ProgramEnd{ProgramEnd::Kind::scriptError, "key script: malformed token " + error.what,
                       ""};
    }
    if (token.kind != ScriptToken::Kind::end) lastLine_ = token.line;
    if (token.kind != ScriptToken::Kind::press) return token;
    presses_.push_back(token.atMicros);
  }
}

void ScriptPlayer::start() {
  if (started_) return;
  started_ = true;
  for (;;) {
    ScriptToken token = read();
    if (token.kind == ScriptToken::Kind::program) {
      if (!programName_.empty() && token.key != programName_) parted(token, "has started");
      recording_ = true;
    } else if (token.kind == ScriptToken::Kind::clock) {
      startTimeOfDay_ = token.clockHundredths;
    } else if (token.kind == ScriptToken::Kind::at) {
      arrival_ = std::min(token.atMicros, kLastMoment);
      return;
    } else {
      held_ = std::move(token);
      return;
    }
  }
}

std::optional<int64_t> ScriptPlayer::startTimeOfDay() {
  start();
  return startTimeOfDay_;
}

void ScriptPlayer::collectKeys(KeyQueue& keys, const ScreenStore* shown) {
  start();
  if (pressAt_) {
    if (now_ < *pressAt_) {
      now_ += kEmptyPollMicros;
      return;
    }
    pressAt_.reset();
  }
  if (arrival_) {
    if (now_ >= *arrival_) takeArrivals(keys);
    return;
  }
  for (;;) {
    ScriptToken token;
    if (held_) {
      token = std::move(*held_);
      held_.reset();
    } else {
      token = read();
    }
    switch (token.kind) {
      case ScriptToken::Kind::dump:
        if (shown) dump_(screenDump(*shown));
        break;
      case ScriptToken::Kind::wait:
        if (token.waitMicros > 0) {
          pressAt_ = momentAfter(now_, token.waitMicros);
          return;
        }
        break;
      case ScriptToken::Kind::key:
        keys.push(token.key);
        return;
      case ScriptToken::Kind::at:
        arrival_ = std::min(token.atMicros, kLastMoment);
        if (now_ >= *arrival_) takeArrivals(keys);
        return;
      case ScriptToken::Kind::press:  // read() keeps presses for their wait
        break;
      case ScriptToken::Kind::program:
        parted(token, "is still running");
      case ScriptToken::Kind::clock:
        throw ProgramEnd{ProgramEnd::Kind::scriptError,
                         "key script: " + tokenText(token) + " at line " +
                             std::to_string(token.line) + " does not follow {program NAME}",
                         ""};
      case ScriptToken::Kind::end:
        throw ProgramEnd{ProgramEnd::Kind::scriptEnded, "key script ended" + recordingPlace(), ""};
    }
  }
}

void ScriptPlayer::collectArrivals(KeyQueue& keys) {
  if (arrival_ && now_ >= *arrival_) takeArrivals(keys);
}

// Every recorded key of the moments up to now goes into the type-ahead at once, as the keyboard
// delivered them together, so that a flushKeys between them throws all of them away. The token
// after them is read to see whether it is one; if not, it waits in held_ for the next poll. The
// look that took them lasts a microsecond, as it did in the recording (whose keys taken at two
// looks therefore never share a moment).
void ScriptPlayer::takeArrivals(KeyQueue& keys) {
  const int64_t taken = now_;
  bool took = false;
  while (arrival_ && taken >= *arrival_) {
    arrival_.reset();
    ScriptToken key = read();
    if (key.kind == ScriptToken::Kind::end) {  // cut between the moment and its key
      held_ = std::move(key);
      break;
    }
    if (key.kind != ScriptToken::Kind::key) {
      throw ProgramEnd{
          ProgramEnd::Kind::scriptError,
          "key script: {at S} at line " + std::to_string(key.line) + " is not followed by a key",
          ""};
    }
    // A break whose press was made in a wait arrives as a key only; any other is pressed now.
    if (key.key == "\x03" && pressedAhead_ > 0) {
      --pressedAhead_;
      keys.store(key.key);
    } else {
      keys.push(key.key);
    }
    took = true;
    ScriptToken next = read();
    if (next.kind == ScriptToken::Kind::at) {
      arrival_ = std::min(next.atMicros, kLastMoment);
    } else {
      held_ = std::move(next);
    }
  }
  if (took) now_ = taken + kLookMicros;
}

int64_t ScriptPlayer::waitEnd(int64_t deadline, bool wakeOnKey) {
  start();
  // A wait for a key right after another, with no look at the clock between them, is one the
  // program cannot tell from the one before: a {wait S} then passes in one step, not second by
  // second.
  const uint64_t looks = clockLooks();
  const bool idleAgain = wakeOnKey && looksAtKeyWait_ == looks;
  looksAtKeyWait_ = wakeOnKey ? std::optional<uint64_t>(looks) : std::nullopt;
  // The breaks pressed in this wait: the program's clock stood where the wait began.
  while (!presses_.empty() && presses_.front() <= now_) {
    presses_.pop_front();
    ++pressedAhead_;
    notePressed("\x03");
  }
  if (arrival_) {
    if (*arrival_ <= now_) return wakeOnKey ? now_ : std::max(now_, deadline);
    if (*arrival_ < deadline) deadline = *arrival_;
  } else if (wakeOnKey && pressAt_) {
    if (*pressAt_ <= now_) return now_;  // the key is due: the next poll presses it
    if (*pressAt_ < deadline || idleAgain) deadline = *pressAt_;
  }
  return std::max(now_, std::min(deadline, kLastMoment));
}

void ScriptPlayer::advanceTo(int64_t micros) {
  if (micros > now_) now_ = std::min(micros, kLastMoment);
}

void ScriptPlayer::handOn() const {
  std::string carry;
  if (arrival_) {
    ScriptToken at;
    at.kind = ScriptToken::Kind::at;
    at.atMicros = *arrival_;
    carry += tokenText(at);
  }
  if (held_) carry += tokenText(*held_);
  carry += carried_.substr(carriedAt_);
  // The tokens handed on were read from the line the reader stands on.
  std::string where = std::to_string(reader_.line());
  if (recording_) where += kRecordingMark;
  ::setenv(kCarryVariable, carry.c_str(), 1);
  ::setenv(kStateVariable, where.c_str(), 1);
}

void ScriptPlayer::parted(const ScriptToken& token, const char* how) const {
  throw ProgramEnd{
      ProgramEnd::Kind::scriptError,
      "key script: the run parts from the recording at line " + std::to_string(token.line) + ": " +
          tokenText(token) + " starts there, but " +
          (programName_.empty() ? std::string("another program") : programName_) + " " + how,
      ""};
}

std::string ScriptPlayer::recordingPlace() const {
  if (!recording_) return "";
  return ": " + (programName_.empty() ? std::string("the program") : programName_) +
         " waits for a key after line " + std::to_string(lastLine_) + ", the end of the recording";
}

}  // namespace console
