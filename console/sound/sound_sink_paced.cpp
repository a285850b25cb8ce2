// The device heard, the program's clock counted.
#include "console/sound/sound_sink.h"
#include "console/sound/sound_timeline.h"

namespace console::sound {
namespace {

constexpr int64_t kIdleCheckMicros = 1000000;

// Each entry goes to both the device and a timeline that renders nothing. Waits see only the
// timeline's counts and events, so their length follows the program's clock, not the device's
// progress.
class PacedSink final : public SoundSink {
 public:
  explicit PacedSink(std::unique_ptr<SoundSink> device) : device_(std::move(device)) {}

  void push(const ToneEntry& entry, int64_t now) override {
    timeline_.push(entry, now);
    device_->push(entry, now);
  }
  SinkCounts counts(int64_t now) override { return timeline_.counts(now); }
  void clear(int64_t now) override {
    // Both are emptied together; otherwise waits would go on counting entries the device has
    // dropped.
    timeline_.clear(now);
    device_->clear(now);
  }
  int64_t nextCheckMicros(int64_t now) override {
    return timeline_.nextEventMicros(now).value_or(now + kIdleCheckMicros);
  }
  void close(int64_t now) override {
    timeline_.clear(now);
    device_->close(now);
  }

 private:
  std::unique_ptr<SoundSink> device_;
  ClockTimeline timeline_;
};

}  // namespace

// Takes ownership of the device, which must not be null, since push, clear and close all go
// through it.
std::unique_ptr<SoundSink> makePacedSink(std::unique_ptr<SoundSink> device) {
  return std::make_unique<PacedSink>(std::move(device));
}

}  // namespace console::sound
