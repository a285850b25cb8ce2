#include "console/sound/sound_sink_sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace console::sound {
namespace {

// The program polls the counters this often while it waits for the device.
constexpr int64_t kCheckMicros = 2000;
constexpr int kBufferSamples = 512;

int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void discardLogMessage(void*, int, SDL_LogPriority, const char*) {}

// Audio libraries (libasound above all) print to standard error while a device is looked for;
// that must not reach the screen, so standard error points at /dev/null meanwhile.
class QuietStandardError {
 public:
  QuietStandardError() {
    saved_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

SdlSink::~SdlSink() {
  if (device_) close(0);
}

bool SdlSink::open() {
  QuietStandardError quiet;
  SDL_LogSetOutputFunction(discardLogMessage, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &SdlSink::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to the device's format, so 44100 Hz holds for timing.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    SDL_Quit();
    return false;
  }
  bufferSamples_ = have.samples;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlSink::push(const ToneEntry& entry, int64_t) {
  const uint64_t written = written_.load(std::memory_order_relaxed);
  Slot& slot = ring_[written % kRingSize];
  slot.tone = entry;
  slot.pushedAt = steadyMicros();
  slot.fromIdle = finished_.load(std::memory_order_acquire) == written;
  written_.store(written + 1, std::memory_order_release);
}

SinkCounts SdlSink::counts(int64_t) {
  // Read finished before started so that the three always satisfy pushed >= started >= finished.
  const uint64_t finished = finished_.load(std::memory_order_acquire);
  const uint64_t started = read_.load(std::memory_order_acquire);
  return {written_.load(std::memory_order_relaxed), started, finished};
}

void SdlSink::clear(int64_t) {
  if (!device_) return;
  SDL_LockAudioDevice(device_);
  const uint64_t written = written_.load(std::memory_order_relaxed);
  read_.store(written, std::memory_order_release);
  finished_.store(written, std::memory_order_release);
  playing_ = false;
  timelineEnd_ = static_cast<double>(position_);
  SDL_UnlockAudioDevice(device_);
}

int64_t SdlSink::nextCheckMicros(int64_t now) { return now + kCheckMicros; }

void SdlSink::close(int64_t now) {
  if (!device_) return;
  clear(now);
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_Quit();
}

SdlSinkFigures SdlSink::figures() {
  SdlSinkFigures figures;
  if (!device_) return figures;
  SDL_LockAudioDevice(device_);
  const char* driver = SDL_GetCurrentAudioDriver();
  figures.driver = driver ? driver : "";
  figures.bufferSamples = bufferSamples_;
  figures.idleStarts = idleStarts_;
  figures.meanStartMicros = idleStarts_ ? sumStartMicros_ / idleStarts_ : 0;
  figures.maxStartMicros = maxStartMicros_;
  SDL_UnlockAudioDevice(device_);
  return figures;
}

void SdlSink::callback(void* self, uint8_t* stream, int bytes) {
  static_cast<SdlSink*>(self)->fill(reinterpret_cast<int16_t*>(stream),
                                    bytes / static_cast<int>(sizeof(int16_t)));
}

void SdlSink::fill(int16_t* out, int count) {
  const int64_t calledAt = steadyMicros();
  int i = 0;
  while (i < count) {
    if (!playing_) {
      const uint64_t read = read_.load(std::memory_order_relaxed);
      if (read == written_.load(std::memory_order_acquire)) break;
      const Slot& slot = ring_[read % kRingSize];
      // An entry follows the last one's exact end, so a chain of them never drifts.
      timelineEnd_ += slot.tone.units * kSamplesPerUnit;
      endSample_ = std::llround(timelineEnd_);
      wave_.start(slot.tone.frequency);
      if (slot.fromIdle) {
        const double startMicros = static_cast<double>(calledAt - slot.pushedAt) +
                                   i * 1e6 / static_cast<double>(kSampleRate);
        ++idleStarts_;
        sumStartMicros_ += startMicros;
        maxStartMicros_ = std::max(maxStartMicros_, startMicros);
      }
      playing_ = true;
      read_.store(read + 1, std::memory_order_release);
    }
    while (i < count && position_ < endSample_) {
      out[i++] = wave_.next();
      ++position_;
    }
    if (position_ >= endSample_) {
      playing_ = false;
      finished_.fetch_add(1, std::memory_order_release);
    }
  }
  if (i < count) {
    // Nothing to play: silence, and the next entry starts where it is taken up.
    std::fill(out + i, out + count, int16_t{0});
    position_ += count - i;
    timelineEnd_ = std::max(timelineEnd_, static_cast<double>(position_));
  }
}

std::unique_ptr<SoundSink> makeDeviceSink() {
  auto sink = std::make_unique<SdlSink>();
  if (!sink->open()) return nullptr;
  return sink;
}

}  // namespace console::sound
