// The tone generator's waveform: a square wave that starts on its high half with every entry, so
// a rendering depends only on the entries and where they start; silence is zero samples.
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
  }
  int16_t next() {
    if (!sounding_) return 0;
    const int16_t sample = phase_ < 0.5 ? kSquareAmplitude : -kSquareAmplitude;
    phase_ += step_;
    phase_ -= std::floor(phase_);
    return sample;
  }

 private:
  double step_ = 0;
  double phase_ = 0;
  bool sounding_ = false;
};

}  // namespace console::sound
