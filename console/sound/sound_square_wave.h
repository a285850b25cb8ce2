// The tone generator's waveform: a square wave whose every entry starts with a fresh half period
// of the other polarity than the sample before it, so that each change of entry is a sign change
// and a rendering depends only on the entries and where they start; silence is zero samples.
#pragma once

#include <cstdint>

#include "console/sound/sound_entry.h"

namespace console::sound {

inline constexpr int16_t kSquareAmplitude = 6000;

class SquareWave {
 public:
  void start(int frequency) {
    frequency_ = frequency;
    phase_ = 0;
    startsHigh_ = !lastHigh_;
  }
  // The phase counts in 1/44100 of a period, so that half periods end exactly after
  // ceil(m * 22050 / frequency) samples and never drift.
  int16_t next() {
    if (frequency_ <= 0) {
      lastHigh_ = false;
      return 0;
    }
    const bool high = (phase_ < kSampleRate / 2) == startsHigh_;
    phase_ = (phase_ + frequency_) % kSampleRate;
    lastHigh_ = high;
    return high ? kSquareAmplitude : -kSquareAmplitude;
  }

 private:
  int frequency_ = 0;
  int phase_ = 0;
  bool startsHigh_ = true;
  bool lastHigh_ = false;
};

}  // namespace console::sound
