// Where queued sound goes: a sink takes entries in order, plays them on its own timing source and
// counts them (pushed >= started >= finished, never reordered or lost). `now` is the program's
// clock (backend time); sinks timed by their own device may ignore it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/sound/sound_entry.h"

namespace console::sound {

struct SinkCounts {
  uint64_t pushed = 0;
  uint64_t started = 0;
  uint64_t finished = 0;
};

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void push(const ToneEntry& entry, int64_t now) = 0;
  virtual SinkCounts counts(int64_t now) = 0;
  // Silence at once and the queue emptied: every entry counts as finished.
  virtual void clear(int64_t now) = 0;
  // When the counts may next have changed, for a wait that watches them.
  virtual int64_t nextCheckMicros(int64_t now) = 0;
  // clear, then release the device or complete the file.
  virtual void close(int64_t now) = 0;
};

// Plays on the program's clock and makes no sound: waits keep their length.
std::unique_ptr<SoundSink> makeSilentSink();
// Records what sounds, on the program's clock, into a WAV file; null when it cannot be created.
std::unique_ptr<SoundSink> makeWavSink(const std::string& path);
// The system's audio device; null when none opens. Natively it is SDL's (its dummy driver is no
// stand-in: it asks for 512 samples every whole 11 ms, about 5 % fast, so waits would shrink; the
// silent sink keeps them exact on the program's clock); a build for another platform links its
// own device in the place of sound_sink_sdl.cpp.
std::unique_ptr<SoundSink> makeDeviceSink();
// The audio device for the ear, the program's clock for the counts: a wait for the sound ends at
// the moment the program's clock says, never at the device's, so that a recording and its replay
// end every such wait at the same moment. The device trails by its latency.
std::unique_ptr<SoundSink> makePacedSink(std::unique_ptr<SoundSink> device);

}  // namespace console::sound
