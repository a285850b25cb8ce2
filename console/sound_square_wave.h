// The tone generator's waveform: a square wave whose every entry starts with a fresh half period
// of the other polarity than the sample before it, so that each change of entry is a sign change
// and a rendering depends only on the entries and where they start; silence is zero samples.
#pragma once

#include <cmath>
#include <cstdint>

#include "console/sound_entry.h"

namespace console::sound {

inline constexpr int16_t kSquareAmplitude = 6000;

class SquareWave {
 public:
  void start(int frequency) {
    step_ = static_cast<double>(frequency) / kSampleRate;
    phase_ = 0;
    sounding_ = frequency > 0;
    startsHigh_ = !lastHigh_;
  }
  int16_t next() {
    if (!sounding_) {
      lastHigh_ = false;
      return 0;
    }
    const bool high = (phase_ < 0.5) == startsHigh_;
    phase_ += step_;
    phase_ -= std::floor(phase_);
    lastHigh_ = high;
    return high ? kSquareAmplitude : -kSquareAmplitude;
  }

 private:
  double step_ = 0;
  double phase_ = 0;
  bool sounding_ = false;
  bool startsHigh_ = true;
  bool lastHigh_ = false;
};

}  // namespace console::sound
