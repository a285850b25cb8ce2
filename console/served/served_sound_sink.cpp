// The sound device of the programs the server runs: each entry goes to the window's host as it
// is queued, with its length in whole samples as the program's own timeline places it, for the
// page to play on its audio clock; notes played back to back keep their exact lengths, and the
// counts (what the waits for the sound watch) follow that timeline. Without a window console
// there is no such device.
#include "console/sound/sound_sink.h"
#include "console/sound/sound_timeline.h"
#include "console/window/window_backend.h"

namespace console::sound {
namespace {

constexpr int64_t kIdleCheckMicros = 1000000;

class ServedSoundSink final : public SoundSink {
 public:
  void push(const ToneEntry& entry, int64_t now) override {
    const SampleSpan span = timeline_.push(entry, now);
    sendToWindowHost(window::Sound{
        {{static_cast<uint16_t>(entry.frequency), static_cast<uint32_t>(span.samples())}}});
  }
  SinkCounts counts(int64_t now) override { return timeline_.counts(now); }
  // The page is told only when something it plays is cut short.
  void clear(int64_t now) override {
    const SinkCounts before = timeline_.counts(now);
    const bool sounding = before.finished < before.pushed;
    timeline_.clear(now);
    if (sounding) sendToWindowHost(window::SoundStop{});
  }
  int64_t nextCheckMicros(int64_t now) override {
    return timeline_.nextEventMicros(now).value_or(now + kIdleCheckMicros);
  }
  void close(int64_t now) override { clear(now); }

 private:
  ClockTimeline timeline_;
};

}  // namespace

std::unique_ptr<SoundSink> makeDeviceSink() {
  if (!windowConsoleRuns()) return nullptr;
  return std::make_unique<ServedSoundSink>();
}

}  // namespace console::sound
