// The queue played by the program's own clock: entries follow one another without a gap while
// any is waiting, and one pushed to an empty queue starts at once. Positions are samples at
// 44100 Hz carried as fractions, so a chain of entries never drifts from its units.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "console/sound/sound_entry.h"
#include "console/sound/sound_sink.h"

namespace console::sound {

// Where an entry sounds, in samples since the program started (fractions carried); a device
// that plays it from the end of the one before plays llround(end) - llround(start) samples.
struct SampleSpan {
  double start = 0;
  double end = 0;
  int64_t samples() const;
};

class ClockTimeline {
 public:
  // Receives every stretch that has sounded (or was cut short), in order: [start, end) samples.
  using Render = std::function<void(double startSample, double endSample, int frequency)>;
  explicit ClockTimeline(Render render = {}) : render_(std::move(render)) {}

  SampleSpan push(const ToneEntry& entry, int64_t now);
  void advance(int64_t now);
  void clear(int64_t now);
  SinkCounts counts(int64_t now);
  std::optional<int64_t> nextEventMicros(int64_t now);

 private:
  struct Scheduled {
    ToneEntry tone;
    double startSample;
    double endSample;
    int64_t startMicros;
    int64_t endMicros;
  };
  void render(const Scheduled& entry, double endSample);

  Render render_;
  std::deque<Scheduled> pending_;  // not yet finished, in order
  double lastEnd_ = 0;
  uint64_t pushed_ = 0;
  uint64_t finished_ = 0;
};

}  // namespace console::sound
