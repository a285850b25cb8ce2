// What someone who only looks at a program keeps of its messages (the page showing a game that
// runs on a server): the screen and cursor after every present, and the sound to play since the
// last stop. Pure: it reads program messages through the protocol's own reader, in pieces of any
// size, and stops for good at the first malformed one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/window/window_protocol.h"

namespace console::window {

// What one feed brought, as bits.
enum FeedResult : int {
  kFedPresent = 1,  // the cells or the cursor may have changed: draw them
  kFedSound = 2,    // sound entries to play after those already queued (soundEntries())
  kFedStop = 4,     // silence at once, before the entries (they came after the last stop)
  kFedFailed = 8,   // a malformed message: nothing after it is read (error())
};

class ScreenFeed {
 public:
  // Reads the whole messages `data` completes. The sound entries of the feed before are dropped:
  // the caller has played them.
  int feed(const uint8_t* data, size_t size);
  // A new stream (another connection): the reader starts afresh; the screen stays until the
  // stream's first present replaces it.
  void restart();

  const Cells& cells() const { return cells_; }
  uint8_t cursorRow() const { return cursorRow_; }
  uint8_t cursorCol() const { return cursorCol_; }
  bool cursorShown() const { return cursorShown_; }
  const std::vector<SoundEntry>& soundEntries() const { return sound_; }
  const std::string& error() const { return reader_.error(); }

 private:
  ProgramMessageReader reader_;
  Cells cells_{};
  uint8_t cursorRow_ = 1;
  uint8_t cursorCol_ = 1;
  bool cursorShown_ = false;
  std::vector<SoundEntry> sound_;
};

// The bytes of a key message for `text` (one character, or code 0 and a scan code), or none
// when `text` is no key text: encoded and read back by the protocol's codec.
std::vector<uint8_t> keyMessage(const std::string& text);

}  // namespace console::window
