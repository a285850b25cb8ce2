/*
 * Places each pushed entry on a timeline over the caller's clock and sends its length on at once;
 * counts and waits ask that timeline alone, and nothing comes back from the player.
 */
#include "console/sound/sound_sink_forwarding.h"

#include "console/sound/sound_timeline.h"

namespace console::sound {
namespace {

constexpr int64_t kIdleCheckMicros = 1000000;

class ForwardingSink final : public SoundSink {
 public:
  explicit ForwardingSink(ForwardedSound sends) : sends_(std::move(sends)) {}

  void push(const ToneEntry& entry, int64_t now) override {
    const SampleSpan span = timeline_.push(entry, now);
    sends_.play(entry.frequency, static_cast<uint32_t>(span.samples()));
  }
  SinkCounts counts(int64_t now) override { return timeline_.counts(now); }
  void clear(int64_t now) override {
    // Read before the timeline is emptied, because afterwards no entry is left unfinished and stop
    // would always get false.
    const SinkCounts before = timeline_.counts(now);
    timeline_.clear(now);
    sends_.stop(before.finished < before.pushed);
  }
  int64_t nextCheckMicros(int64_t now) override {
    // With no event ahead, the next check is a second away: now 500000 gives 1500000.
    return timeline_.nextEventMicros(now).value_or(now + kIdleCheckMicros);
  }
  // Still calls stop when every entry has finished, then with false.
  void close(int64_t now) override { clear(now); }

 private:
  ForwardedSound sends_;
  ClockTimeline timeline_;
};

}  // namespace

std::unique_ptr<SoundSink> makeForwardingSink(ForwardedSound sends) {
  return std::make_unique<ForwardingSink>(std::move(sends));
}

}  // namespace console::sound
