// The file a sitting is recorded into, opened by the program itself: only ever a regular file
// (a FIFO without a reader or a device is refused at once, never waited on), and begun anew only
// over an empty file or an earlier recording, never over the chronicle or anything else; an
// empty file only when it bears no name of a game disk's file and no other name (a hard link),
// for either may be another game disk's chronicle.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace console {

// A recording's first line, "{# The ISKARN 2.4 recording, begun 2026-12-22 06:24:17}", by
// which an earlier recording is known.
bool isRecordingHeader(std::string_view line);

// The recording file opened for appending (each program of a sitting adds its part); -1 when
// it cannot be, with the reason in `why` when it is given.
int openRecording(const std::string& path, std::string* why = nullptr);

// Begins the recording at `path` (created, or an earlier recording or an empty file replaced;
// under the name of a game disk's file, only an earlier recording)
// with `header` and the copy of `chronicle` that a replay starts from, taken before anything is
// written; then open for appending as openRecording leaves it. -1 with the reason in `why`.
int beginRecording(const std::string& path, const std::string& header,
                   const std::filesystem::path& chronicle, std::string& why);

// Writes all of `text` to `fd`, going on after a signal's interruption; false on an error.
bool writeAll(int fd, const std::string& text);

}  // namespace console
