// The sinks timed by the program's own clock: silence, and the WAV recording of what sounds.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/sound/sound_sink.h"
#include "console/sound/sound_square_wave.h"
#include "console/sound/sound_timeline.h"
#include "console/sound/sound_wav_file.h"

namespace console::sound {
namespace {

constexpr int64_t kIdleCheckMicros = 1000000;

class ClockSink : public SoundSink {
 public:
  // Without a render function the timeline only keeps time, which is all the silent sink needs.
  explicit ClockSink(ClockTimeline::Render render = {}) : timeline_(std::move(render)) {}

  void push(const ToneEntry& entry, int64_t now) override { timeline_.push(entry, now); }
  SinkCounts counts(int64_t now) override { return timeline_.counts(now); }
  void clear(int64_t now) override { timeline_.clear(now); }
  int64_t nextCheckMicros(int64_t now) override {
    // With nothing pending there is no event to wait for, so the next check falls a second later.
    return timeline_.nextEventMicros(now).value_or(now + kIdleCheckMicros);
  }
  void close(int64_t now) override { timeline_.clear(now); }

 private:
  ClockTimeline timeline_;
};

// The file starts where the first entry starts; a gap between entries is written as zeros.
class WavRecorder {
 public:
  bool open(const std::string& path) { return file_.open(path); }

  void render(double startSample, double endSample, int frequency) {
    const int64_t start = std::llround(startSample);
    const int64_t end = std::llround(endSample);
    // The first stretch sets sample 0. If it runs from 1000.4 to 3422.6, the origin is 1000 and
    // 2423 samples are written; a chained entry starting at 3422.6 also rounds to 3423, so it
    // begins at 2423 with neither gap nor overlap.
    if (!origin_) origin_ = start;
    const int64_t from = start - *origin_;
    const int64_t to = end - *origin_;
    buffer_.clear();
    for (int64_t position = static_cast<int64_t>(file_.samplesWritten()); position < from;
         ++position) {
      buffer_.push_back(0);
    }
    // The padding zeros bypass wave_, so the new entry's polarity still flips from the last sample
    // the wave produced, not from the gap.
    wave_.start(frequency);
    for (int64_t position = from; position < to; ++position) buffer_.push_back(wave_.next());
    file_.write(buffer_.data(), buffer_.size());
  }

  void close() { file_.close(); }

 private:
  WavFile file_;
  std::optional<int64_t> origin_;
  SquareWave wave_;
  std::vector<int16_t> buffer_;
};

class WavSink : public ClockSink {
 public:
  // The base is built before recorder_, so the lambda copies the shared pointer before the member
  // takes it over by move. Both then keep the recorder alive.
  explicit WavSink(std::shared_ptr<WavRecorder> recorder)
      : ClockSink([recorder](double start, double end, int frequency) {
          recorder->render(start, end, frequency);
        }),
        recorder_(std::move(recorder)) {}

  void close(int64_t now) override {
    // Must come first: clearing the timeline renders the entries that have ended and the part
    // already sounded of the current one, and these need the file still open.
    ClockSink::close(now);
    recorder_->close();
  }

 private:
  std::shared_ptr<WavRecorder> recorder_;
};

}  // namespace

std::unique_ptr<SoundSink> makeSilentSink() { return std::make_unique<ClockSink>(); }

std::unique_ptr<SoundSink> makeWavSink(const std::string& path) {
  auto recorder = std::make_shared<WavRecorder>();
  if (!recorder->open(path)) {
    std::fprintf(stderr, "cannot write the sound file %s: %s\n", path.c_str(),
                 std::strerror(errno));
    // chooseSink answers null with the silent sink, so the program keeps its timing without a
    // recording.
    return nullptr;
  }
  return std::make_unique<WavSink>(std::move(recorder));
}

}  // namespace console::sound
