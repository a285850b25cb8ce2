// One entry of the sound queue and the time base of every sound: durations count units of 1/32
// clock tick, and sinks render at 44100 samples a second, carrying fractions between entries.
#pragma once

namespace console::sound {

inline constexpr double kTicksPerSecond = 18.2065;
inline constexpr int kUnitsPerTick = 32;
inline constexpr double kUnitsPerSecond = kTicksPerSecond * kUnitsPerTick;
inline constexpr int kSampleRate = 44100;
inline constexpr double kSamplesPerUnit = kSampleRate / kUnitsPerSecond;
inline constexpr int kLongestEntryUnits = 65535;

// A tone (frequency in Hz, 37 or more) or a silence (frequency 0) lasting `units`.
struct ToneEntry {
  int frequency = 0;
  int units = 0;
  bool operator==(const ToneEntry&) const = default;
};

}  // namespace console::sound
