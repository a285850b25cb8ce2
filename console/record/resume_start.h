// How a program of a sitting started with ISKARN_RESUME=1 takes up its recording (ISKARN_RECORD).
// The sitting's first program looks at the file: a new or empty one is begun as any recording is;
// one that holds a recording is checked whole first (a damaged one is refused and left as it is,
// never played), a last line cut short by a crash is cut off (with a break pressed after the last
// whole key), and then its keys are replayed (resume_backend.h) from a descriptor that each
// program of the sitting inherits (ISKARN_RESUME_FD) and reads its own part from.
#pragma once

#include <string>

namespace console {

// What the programs of a resumed sitting hand on to one another in the environment: the
// descriptor the recording is replayed from, and what the replay's player read ahead of the
// next program's part (the scripted console's own carry keeps its names).
inline constexpr char kResumeVariable[] = "ISKARN_RESUME";
inline constexpr char kResumeFdVariable[] = "ISKARN_RESUME_FD";
inline constexpr char kResumeCarryVariable[] = "ISKARN_RESUME_CARRY";
inline constexpr char kResumeStateVariable[] = "ISKARN_RESUME_STATE";

enum class ResumeChoice {
  record,   // nothing to resume (not asked, or a new or empty file): record as usual
  replay,   // replay this program's part, then go on live
  refused,  // the reason is in `why`; nothing was written
};

struct ResumeStart {
  ResumeChoice choice = ResumeChoice::record;
  int recordingFd = -1;  // replay: the recording, open for appending
  int replayFd = -1;     // replay: where this program's part of it is read from
  std::string why;
};

// Decides for the recording at `path` (ISKARN_RECORD) from ISKARN_RESUME and ISKARN_RESUME_FD
// (which the first program sets). Unless it replays, a program takes ISKARN_RESUME out of the
// environment, so that the programs after it never begin a replay of their own.
ResumeStart startResume(const std::string& path);

}  // namespace console
