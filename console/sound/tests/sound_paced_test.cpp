// The sound of a recording: the device plays every entry, but the counts that the program's waits
// watch follow the program's clock, so a wait for the sound ends where the replay's ends.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "console/sound/sound_sink.h"

namespace console::sound {
namespace {

// A device that never plays: its own counts would keep every wait waiting.
struct Device final : SoundSink {
  std::vector<int>* heard;
  explicit Device(std::vector<int>* log) : heard(log) {}
  void push(const ToneEntry& entry, int64_t) override { heard->push_back(entry.frequency); }
  SinkCounts counts(int64_t) override { return {}; }
  void clear(int64_t) override { heard->push_back(0); }
  int64_t nextCheckMicros(int64_t now) override { return now + 1; }
  void close(int64_t) override { heard->push_back(-1); }
};

TEST(PacedSink, TheDeviceHearsEveryEntryWhileTheProgramClockCounts) {
  std::vector<int> heard;
  std::unique_ptr<SoundSink> paced = makePacedSink(std::make_unique<Device>(&heard));
  // The silent sink keeps its counts on the program's clock: the paced one must count as it does.
  std::unique_ptr<SoundSink> clock = makeSilentSink();
  for (SoundSink* sink : {paced.get(), clock.get()}) {
    sink->push({440, 300}, 0);
    sink->push({880, 300}, 0);
  }
  int64_t now = 0;
  for (int check = 0; check < 3; ++check) {
    const SinkCounts expected = clock->counts(now);
    const SinkCounts counted = paced->counts(now);
    EXPECT_EQ(counted.started, expected.started) << now;
    EXPECT_EQ(counted.finished, expected.finished) << now;
    EXPECT_EQ(paced->nextCheckMicros(now), clock->nextCheckMicros(now)) << now;
    now = clock->nextCheckMicros(now);
  }
  EXPECT_EQ(paced->counts(now).finished, 2u);
  paced->push({220, 300}, now);
  paced->clear(now + 1000);
  EXPECT_EQ(paced->counts(now + 1000).finished, 3u);
  paced->close(now + 1000);
  EXPECT_EQ(heard, (std::vector<int>{440, 880, 220, 0, -1}));
}

}  // namespace
}  // namespace console::sound
