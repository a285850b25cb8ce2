// A recording watched: the keys and their moments come from the recording (on a descriptor each
// program inherits, so that what one leaves is read by the next), the screen and the sound go to
// the backend that shows them (terminal or window), and virtual time runs paced by real time
// times the speed. The viewer's own keys are read only for Esc (stop) and Space (pause).
#pragma once

#include <memory>
#include <string>

#include "console/core/backend.h"

namespace console {

// The speeds a recording plays back at (iskarn's --speed checks the same range): from a tenth of
// its own pace, slow enough to follow a fight, to a thousand times, a long sitting in seconds.
constexpr double kSlowestReplay = 0.1;
constexpr double kFastestReplay = 1000;

std::unique_ptr<Backend> makeReplayBackend(std::unique_ptr<Backend> view, int fd, double speed,
                                           std::string programName);

}  // namespace console
