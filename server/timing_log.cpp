#include "server/timing_log.h"

namespace server {
namespace {

// Often enough to see a stall of a few milliseconds, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kProbeInterval{5};

long long micros(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

}  // namespace

TimingLog::TimingLog(asio::io_context& io, const std::filesystem::path& path)
    : file_(std::fopen(path.c_str(), "a")), timer_(io) {
  if (!file_) return;
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  due_ = flushed_ = Clock::now();
  probe();
}

TimingLog::~TimingLog() {
  if (file_) std::fclose(file_);
}

void TimingLog::frameWritten(const KeyTiming& key) {
  if (!file_ || !key.presented) return;
  std::fprintf(file_, "%s %s %lld %lld %lld %lld\n", key.start ? "start" : "key", key.game.c_str(),
               micros(key.read), micros(key.toPrograms), micros(key.present), micros(Clock::now()));
}

void TimingLog::probe() {
  due_ += kProbeInterval;
  timer_.expires_at(due_);
  timer_.async_wait([this](const boost::system::error_code& error) {
    if (error) return;
    const Clock::time_point now = Clock::now();
    // "late" is the time the loop took to run a timer that was due: a handler that ran long.
    std::fprintf(file_, "late %lld %lld\n", micros(due_), micros(now) - micros(due_));
    if (now - flushed_ >= std::chrono::seconds(1)) {
      std::fflush(file_);
      flushed_ = now;
    }
    // After a stall, the probe goes on from now rather than catching up with every missed tick.
    if (now - due_ > kProbeInterval) due_ = now;
    probe();
  });
}

}  // namespace server
