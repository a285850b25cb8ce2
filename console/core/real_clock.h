// The time of a backend that runs in real time: microseconds since the program started, on the
// monotonic clock, so that a change of the time of day never moves the program's waits.
#pragma once

#include <chrono>
#include <cstdint>

namespace console {

class RealClock {
 public:
  int64_t micros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace console
