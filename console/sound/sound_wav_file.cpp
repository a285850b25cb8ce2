/*
 * Writes a mono 16-bit WAV file whose length is unknown until the end. A successful open() writes
 * a 44-byte header for zero samples, write() appends samples and counts them, and close() goes
 * back to the start and replaces the header with one made from that count. Without an open file,
 * write() and close() do nothing.
 */
#include "console/sound/sound_wav_file.h"

#include <array>

#include "console/sound/sound_entry.h"

namespace console::sound {
namespace {

void putLittle(std::array<uint8_t, 44>& header, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) header[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::array<uint8_t, 44> headerFor(uint64_t samples) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples * 2);
  std::array<uint8_t, 44> header{
      'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0,   0,   0, 0, 0, 0,
      0,   0,   0,   0,   0, 0, 0, 0, 0,   0,   0,   0,   0,   0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
  // This size leaves out the file's first 8 bytes: the other 36 of the header count, plus the
  // data. 100 samples give 200 and 236.
  putLittle(header, 4, 36 + dataBytes, 4);
  putLittle(header, 16, 16, 4);               // format block size
  putLittle(header, 20, 1, 2);                // PCM
  putLittle(header, 22, 1, 2);                // mono
  putLittle(header, 24, kSampleRate, 4);      // samples a second
  putLittle(header, 28, kSampleRate * 2, 4);  // bytes a second
  putLittle(header, 32, 2, 2);                // bytes a frame
  putLittle(header, 34, 16, 2);               // bits a sample
  putLittle(header, 40, dataBytes, 4);
  return header;
}

}  // namespace

WavFile::~WavFile() { close(); }

bool WavFile::open(const std::string& path) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  samples_ = 0;
  const std::array<uint8_t, 44> header = headerFor(0);
  std::fwrite(header.data(), 1, header.size(), file_);
  return true;
}

void WavFile::write(const int16_t* samples, size_t count) {
  if (!file_) return;
  for (size_t i = 0; i < count; ++i) {
    // The shifts put the low byte first whatever the host's byte order: -2 is 0xFFFE and goes out
    // as FE FF.
    const uint16_t bits = static_cast<uint16_t>(samples[i]);
    const uint8_t bytes[2] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8)};
    std::fwrite(bytes, 1, 2, file_);
  }
  samples_ += count;
}

void WavFile::close() {
  if (!file_) return;
  const std::array<uint8_t, 44> header = headerFor(samples_);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), file_);
  std::fclose(file_);
  // Lets open() or the destructor call close() again without touching the closed file. samples_
  // keeps its count until the next successful open().
  file_ = nullptr;
}

}  // namespace console::sound
