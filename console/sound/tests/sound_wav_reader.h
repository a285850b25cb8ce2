// Reading back a recorded WAV file: its samples, checked header, and the stretches of silence and
// square wave it was expected to hold, each with its length and the pitch its half periods give.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace console::sound::testing {

struct WavRecording {
  std::string problem;  // empty when the file is a complete mono 16-bit 44100 Hz WAV
  std::vector<int16_t> samples;
};

inline uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
  return value;
}

inline WavRecording readWav(const std::string& path) {
  WavRecording wav;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  if (bytes.size() < 44) {
    wav.problem = "shorter than a header";
    return wav;
  }
  const std::string riff(bytes.begin(), bytes.begin() + 4),
      wave(bytes.begin() + 8, bytes.begin() + 12), data(bytes.begin() + 36, bytes.begin() + 40);
  if (riff != "RIFF" || wave != "WAVE" || data != "data") wav.problem = "not a plain WAV";
  if (littleEndian(bytes, 4, 4) != bytes.size() - 8) wav.problem = "RIFF size is not the file's";
  if (littleEndian(bytes, 20, 2) != 1 || littleEndian(bytes, 22, 2) != 1 ||
      littleEndian(bytes, 24, 4) != 44100 || littleEndian(bytes, 34, 2) != 16) {
    wav.problem = "not mono 16-bit PCM at 44100 Hz";
  }
  const uint32_t dataBytes = littleEndian(bytes, 40, 4);
  if (dataBytes != bytes.size() - 44) wav.problem = "data size is not the file's";
  for (size_t at = 44; at + 1 < bytes.size(); at += 2) {
    wav.samples.push_back(static_cast<int16_t>(littleEndian(bytes, at, 2)));
  }
  return wav;
}

// A stretch of a recording: its pitch (0 for silence, -1 for what was not expected) and where it
// lies, in samples.
struct SoundRun {
  double hz = 0;
  size_t start = 0;
  size_t length = 0;
};

// A recording split into the stretches it was expected to hold, by pitch: `pitches` lists them in
// order (0 for silence). Every change of entry is a sign change, and an entry's half periods end
// where ceil(m * half) samples have passed since it started. A stretch of a pitch takes the whole
// half periods of that pitch and then its last half period, cut short by the next stretch. When
// that cut half period is as long as one of the next pitch's, the next pitch's grid of sign
// changes tells whether it is the cut end or the next entry's first half.
inline std::vector<SoundRun> splitByPitch(const std::vector<int16_t>& samples,
                                          const std::vector<int>& pitches) {
  const size_t n = samples.size();
  auto halfAt = [&](size_t at) {
    size_t end = at;
    const bool positive = samples[at] > 0;
    while (end < n && samples[end] != 0 && (samples[end] > 0) == positive) ++end;
    return end - at;
  };
  auto signChangeAt = [&](size_t at) {
    return at < n && at > 0 && samples[at] != 0 && samples[at - 1] != 0 &&
           (samples[at] > 0) != (samples[at - 1] > 0);
  };
  // How many of the first half periods of an entry starting at `start` end where they should.
  auto gridMatches = [&](size_t start, double half) {
    int matches = 0;
    for (int m = 1; m <= 12; ++m) {
      if (signChangeAt(start + static_cast<size_t>(std::ceil(m * half)))) ++matches;
    }
    return matches;
  };
  // Whole half periods last floor or ceil of the ideal length.
  auto fits = [](size_t length, double half) {
    return std::abs(static_cast<double>(length) - half) < 1.0;
  };
  std::vector<SoundRun> stretches;
  size_t pos = 0;
  for (size_t k = 0; k < pitches.size(); ++k) {
    const size_t start = pos;
    double hz = 0;
    if (pitches[k] == 0) {
      while (pos < n && samples[pos] == 0) ++pos;
    } else {
      const double half = 22050.0 / pitches[k];
      const double nextHalf =
          k + 1 < pitches.size() && pitches[k + 1] > 0 ? 22050.0 / pitches[k + 1] : -1000.0;
      size_t wholeHalves = 0, wholeLength = 0;
      while (pos < n && samples[pos] != 0) {
        const size_t length = halfAt(pos);
        if (fits(length, half)) {
          pos += length;
          ++wholeHalves;
          wholeLength += length;
          continue;
        }
        if (length < half && (!fits(length, nextHalf) ||
                              gridMatches(pos + length, nextHalf) >= gridMatches(pos, nextHalf))) {
          pos += length;
        }
        break;
      }
      hz = wholeHalves ? 22050.0 * wholeHalves / wholeLength
                       : (pos > start ? 22050.0 / (pos - start) : 0);
    }
    stretches.push_back({hz, start, pos - start});
  }
  if (pos < n) stretches.push_back({-1, pos, n - pos});  // more than expected
  return stretches;
}

}  // namespace console::sound::testing
