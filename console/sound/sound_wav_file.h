// A WAV file being written: mono, 16-bit, 44100 Hz. The header's sizes are right once the file
// is closed; until then they say nothing is in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace console::sound {

class WavFile {
 public:
  WavFile() = default;
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;
  ~WavFile();

  bool open(const std::string& path);
  void write(const int16_t* samples, size_t count);
  void close();
  uint64_t samplesWritten() const { return samples_; }

 private:
  std::FILE* file_ = nullptr;
  uint64_t samples_ = 0;
};

}  // namespace console::sound
