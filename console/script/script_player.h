// The scripted player: reads a key script and acts on it on virtual time, for the scripted
// console and for the replay of a recording in the terminal. Plain tokens are read only when the
// program polls and finds no key; a recorded key ({at S}) arrives when virtual time reaches S,
// with every key of the same moment, whatever the program waits for; a break pressed during a
// wait ({break S}) stops the sound in the first wait from S on, before its key arrives. What was
// read but not used is handed on to the next program at a hand-over, so nothing is lost there.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "console/core/key_queue.h"
#include "console/core/screen_store.h"
#include "console/script/key_script.h"

namespace console {

class ScriptPlayer {
 public:
  // `nextByte` yields the script (-1 at its end), `dump` receives the dumps; `programName`
  // is what a recording's {program NAME} must name (empty: any).
  ScriptPlayer(std::function<int()> nextByte, std::function<void(const std::string&)> dump,
               std::string programName);
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  // The program polled and found no key: the player acts (`shown`: the screen a dump shows).
  void collectKeys(KeyQueue& keys, const ScreenStore* shown);
  // The program waits for something else (the sound): the recorded keys that are due arrive.
  void collectArrivals(KeyQueue& keys);

  int64_t now() const { return now_; }
  // Where virtual time stands when a wait for `deadline` ends: on at the deadline, or earlier at
  // the moment a key arrives (a recorded one whatever the wait, a player's only with wakeOnKey).
  // Recorded keys arrive whatever the program waits for, so any wait reads the script's start.
  int64_t waitEnd(int64_t deadline, bool wakeOnKey);
  void advanceTo(int64_t micros);

  // The start of a recording's program: {clock} after {program}.
  std::optional<int64_t> startTimeOfDay();
  // The program hands over: what was read and not used goes with it to the next program.
  void handOn() const;
  // The program throws away the keys not yet in the type-ahead (flushKeys): a break pressed
  // during a wait dies with them before it arrives.
  void discardInput() { pressedAhead_ = 0; }

 private:
  struct HandedOn;  // what the program before left in the environment
  static HandedOn handedOn();
  ScriptPlayer(std::function<int()> nextByte, std::function<void(const std::string&)> dump,
               std::string programName, HandedOn state);
  ScriptToken read();
  // Reads the program's start ({program NAME}, {clock}) once.
  void start();
  void takeArrivals(KeyQueue& keys);
  [[noreturn]] void parted(const ScriptToken& token, const char* how) const;
  std::string recordingPlace() const;

  KeyScriptReader reader_;
  std::function<void(const std::string&)> dump_;
  std::string programName_;
  std::string carried_;  // the start of the script, handed on by the program before
  size_t carriedAt_ = 0;
  bool started_ = false;
  bool recording_ = false;  // the script names its programs
  long lastLine_ = 0;       // the line of the last token read
  std::optional<int64_t> startTimeOfDay_;
  int64_t now_ = 0;
  std::optional<int64_t> pressAt_;   // {wait S}: the player's next key, at an empty poll
  std::optional<int64_t> arrival_;   // {at S}: the next key arrives then; its token not yet read
  std::optional<ScriptToken> held_;  // read to see whether it arrived with the key before
  std::deque<int64_t> presses_;      // {break S} read, the press not yet made
  int pressedAhead_ = 0;             // breaks pressed whose key has not yet arrived
  std::optional<uint64_t> looksAtKeyWait_;  // clockLooks() at the last wait, if it was for a key
};

}  // namespace console
