// The time of a backend that runs in real time: microseconds since the program started, on the
// monotonic clock, so that a change of the time of day never moves the program's waits. The
// clock can be held: it then stands still, and once released goes on from where it stood, so
// that the time it was held passes for the program as if it had never been.
#pragma once

#include <chrono>
#include <cstdint>

namespace console {

class RealClock {
 public:
  int64_t micros() const { return held_ ? heldAt_ : sinceStart() - heldTotal_; }

  bool held() const { return held_; }

  void hold(bool held) {
    if (held == held_) return;
    if (held) {
      heldAt_ = micros();
    } else {
      heldTotal_ = sinceStart() - heldAt_;
    }
    held_ = held;
  }

 private:
  int64_t sinceStart() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }

  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool held_ = false;
  int64_t heldAt_ = 0;     // the reading that stands while held
  int64_t heldTotal_ = 0;  // the time spent held so far
};

}  // namespace console
