// A sink timed by the program's own clock that hands each entry to a player elsewhere (the
// page's audio, the server's client) with its length in whole samples as that clock's timeline
// places it, so that notes played back to back keep their exact lengths there; the counts (what
// the waits for the sound watch) follow the same timeline.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "console/sound/sound_sink.h"

namespace console::sound {

struct ForwardedSound {
  // One entry: its frequency (0 for a rest) and its length in samples at 44100 a second.
  std::function<void(int frequency, uint32_t samples)> play;
  // Silence at once; `sounding` says whether the timeline still held an unfinished entry.
  std::function<void(bool sounding)> stop;
};

std::unique_ptr<SoundSink> makeForwardingSink(ForwardedSound sends);

}  // namespace console::sound
