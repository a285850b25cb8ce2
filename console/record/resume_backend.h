// A sitting resumed from its recording: the program's part of the recording is replayed first,
// in virtual time and at once (no pacing, no sound, no screen shown but the last one a replayed
// hand-over shows), then the program goes on live on the console that runs, recording into the
// same file as the recording backend does, with its clock going on from the replay's last
// moment, and shows the screen it goes live on. The program cannot tell the two apart.
// A program whose part ends in the recording hands over as it did and the next program reads on
// from the inherited descriptor; the first program whose part ends early goes live, and from it
// on the sitting records as usual (the descriptor closed, ISKARN_RESUME taken away).
#pragma once

#include <memory>
#include <string>

#include "console/core/backend.h"

namespace console {

// `recordingFd` (appending) and `replayFd` (reading, inherited) as startResume gives them.
std::unique_ptr<Backend> makeResumeBackend(std::unique_ptr<Backend> inner, int recordingFd,
                                           int replayFd, std::string programName, std::string path);

}  // namespace console
