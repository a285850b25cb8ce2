// A sitting recorded as it is played: a decorator around the backend that runs (terminal or
// window) that writes every key, with the moment of the program's clock at which it entered the
// type-ahead, into a key script that replays to the cell. The program's clock it shows moves only
// while the program waits, as virtual time does: a wait ends at its deadline, or at the moment a
// key woke it. So the replay, which lets virtual time run on to the same moments, shows every
// reading of the clock as the sitting saw it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/core/backend.h"
#include "console/record/recording_file.h"

namespace console {

// Where a program whose part of the recording was replayed goes on recording: its clock stands
// at `now` (where the replay left it, however long the replay and the time before it took) and
// its mark, with the time of day its clock started at, is in the recording already.
struct RecordingResumed {
  int64_t now = 0;
  int64_t startTimeOfDay = 0;
};

// Records what `inner` delivers into `fd` (written through at every key, so a sitting that
// crashes or is killed keeps everything up to the end), under the name of the running program.
std::unique_ptr<Backend> makeRecordingBackend(std::unique_ptr<Backend> inner, int fd,
                                              std::string programName, std::string path,
                                              std::optional<RecordingResumed> resumed = {});

}  // namespace console
