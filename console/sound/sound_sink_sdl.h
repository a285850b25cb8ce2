// The audio device through SDL2 (audio subsystem only): the program pushes into a lock-free ring
// of 256 entries and the device callback plays them as square waves timed by samples, carrying
// fractions; the counters it keeps are what foreground and full-queue waits watch.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "console/sound/sound_sink.h"
#include "console/sound/sound_square_wave.h"

namespace console::sound {

// How quickly the device took up entries queued while it was idle.
struct SdlSinkFigures {
  std::string driver;
  int bufferSamples = 0;
  uint64_t idleStarts = 0;     // entries pushed while nothing was playing or waiting
  double meanStartMicros = 0;  // from push to the entry's first sample entering the device
  double maxStartMicros = 0;
};

class SdlSink final : public SoundSink {
 public:
  SdlSink() = default;
  ~SdlSink() override;
  SdlSink(const SdlSink&) = delete;
  SdlSink& operator=(const SdlSink&) = delete;

  // The default device (SDL_AUDIODRIVER may name the driver); false when none opens. Library
  // messages on standard error are kept back meanwhile.
  bool open();

  void push(const ToneEntry& entry, int64_t now) override;
  SinkCounts counts(int64_t now) override;
  void clear(int64_t now) override;
  int64_t nextCheckMicros(int64_t now) override;
  void close(int64_t now) override;

  SdlSinkFigures figures();

 private:
  struct Slot {
    ToneEntry tone;
    int64_t pushedAt = 0;  // steady clock, microseconds
    bool fromIdle = false;
  };
  static constexpr uint64_t kRingSize = 256;

  static void callback(void* self, uint8_t* stream, int bytes);
  void fill(int16_t* out, int count);

  uint32_t device_ = 0;
  int bufferSamples_ = 0;

  std::array<Slot, kRingSize> ring_{};
  std::atomic<uint64_t> written_{0};   // entries pushed (the program's side)
  std::atomic<uint64_t> read_{0};      // entries taken up by the callback: started
  std::atomic<uint64_t> finished_{0};  // entries played to their end

  // The callback's own state (touched by the program only with the device locked).
  bool playing_ = false;
  int64_t position_ = 0;    // samples handed to the device
  int64_t endSample_ = 0;   // where the playing entry stops
  double timelineEnd_ = 0;  // exact end of the last entry, fractions carried
  SquareWave wave_;
  uint64_t idleStarts_ = 0;
  double sumStartMicros_ = 0;
  double maxStartMicros_ = 0;
};

}  // namespace console::sound
