// The page's audio as the sound device: each entry goes to host.soundPlay as it is queued, with
// its length in whole samples as the program's own timeline places it, so that notes played back
// to back keep their exact lengths; the counts follow that timeline.
#include "console/sound/sound_sink.h"
#include "console/sound/sound_timeline.h"
#include "console/web/host_imports.h"

namespace console::sound {
namespace {

constexpr int64_t kIdleCheckMicros = 1000000;

class WebSoundSink final : public SoundSink {
 public:
  void push(const ToneEntry& entry, int64_t now) override {
    const SampleSpan span = timeline_.push(entry, now);
    const int32_t pair[2] = {entry.frequency, static_cast<int32_t>(span.samples())};
    iskarn_host_sound_play(pair, 1);
  }
  SinkCounts counts(int64_t now) override { return timeline_.counts(now); }
  void clear(int64_t now) override {
    timeline_.clear(now);
    iskarn_host_sound_stop();
  }
  int64_t nextCheckMicros(int64_t now) override {
    return timeline_.nextEventMicros(now).value_or(now + kIdleCheckMicros);
  }
  void close(int64_t now) override { clear(now); }

 private:
  ClockTimeline timeline_;
};

}  // namespace

std::unique_ptr<SoundSink> makeDeviceSink() { return std::make_unique<WebSoundSink>(); }

}  // namespace console::sound
