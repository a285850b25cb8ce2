// The game disk a recording began on, laid down again: a recording carries a copy of the chronicle
// its sitting started from ({# chronicle BASE64}, after its header line), and a replay or a
// resumed sitting must start from that chronicle, not from the one the sitting left behind.
// The chronicle alone is written; the two texts are tools/prepare-disk's (which never overwrites a
// chronicle), so a server lays a disk down with layDownRecordedChronicle, then prepare-disk.
#pragma once

#include <filesystem>
#include <string>

namespace console {

// The most a chronicle holds, and so its copy (iskarn --replay takes no larger one).
constexpr size_t kLargestChronicle = 1024 * 1024;

// Writes `disk`/ISKARN90.LOG (the directory made when it is missing) from the copy in the
// recording at `recording`, whole or not at all: through a temporary file on the disk that is
// renamed over the old chronicle. false with the reason in `why` when the file is no recording,
// carries no whole copy, or a damaged one, or the disk cannot be written.
bool layDownRecordedChronicle(const std::string& recording, const std::filesystem::path& disk,
                              std::string& why);

// The chronicle whose copy the recording at `recording` carries, into `records`, for a caller
// that lays the whole disk down anew itself; false with the reason in `why` as above.
bool recordedChronicle(const std::string& recording, std::string& records, std::string& why);

}  // namespace console
