/*
 * Turns a program's byte stream into the latest screen, cursor and pending sound. feed() hands the
 * bytes to the reader, applies each message they complete and reports the outcome as bits, while
 * restart() renews the reader and leaves the screen alone. keyMessage() serves the other
 * direction, from viewer to program.
 */
#include "console/window/screen_feed.h"

#include <variant>

namespace console::window {

int ScreenFeed::feed(const uint8_t* data, size_t size) {
  sound_.clear();
  if (reader_.failed()) return kFedFailed;
  reader_.feed(data, size);
  int result = 0;
  while (std::optional<ProgramMessage> message = reader_.next()) {
    if (const auto* present = std::get_if<Present>(&*message)) {
      apply(*present, cells_);
      cursorRow_ = present->cursorRow;
      cursorCol_ = present->cursorCol;
      cursorShown_ = present->cursorShown;
      result |= kFedPresent;
    } else if (const auto* sound = std::get_if<Sound>(&*message)) {
      sound_.insert(sound_.end(), sound->entries.begin(), sound->entries.end());
    } else if (std::holds_alternative<SoundStop>(*message)) {
      // Entries a stop follows would be silenced as they start: they are never played.
      sound_.clear();
      result |= kFedStop;
    }
    // A hello says only which program speaks: nothing to show.
  }
  // Decided after the loop, on what is left: sound then stop gives kFedStop alone, while sound,
  // stop, sound gives kFedStop | kFedSound.
  if (!sound_.empty()) result |= kFedSound;
  if (reader_.failed()) result |= kFedFailed;
  return result;
}

void ScreenFeed::restart() {
  reader_ = ProgramMessageReader{};
  sound_.clear();
}

std::vector<uint8_t> keyMessage(const std::string& text) {
  std::vector<uint8_t> bytes = encode(HostMessage(KeyPress{text}));
  HostMessageReader check;
  check.feed(bytes.data(), bytes.size());
  const std::optional<HostMessage> read = check.next();
  if (!read || *read != HostMessage(KeyPress{text})) return {};
  return bytes;
}

}  // namespace console::window
