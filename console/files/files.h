// Where "A:" is and how the system's file names map onto it. A name is "A:" followed by a base
// of at most 8 characters and an extension of at most 3, without directories; it is looked up in
// the data directory without regard to case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// ISKARN_DATA, else $XDG_DATA_HOME/iskarn, else ~/.local/share/iskarn.
std::filesystem::path dataDirectory();
// The base and extension of a valid "A:NAME.EXT", upper-cased; nullopt for a malformed name.
std::optional<std::string> fileNamePart(std::string_view name);
// The file in the data directory that the name designates (an existing file whose name matches
// without regard to case, else the upper-case name).
std::filesystem::path dataPath(std::string_view name);
// Removes the new files that output to `name` left behind by writers that ended before completing
// them, the ones last written before `lockedAt`. Only for a caller that holds, since `lockedAt`,
// the lock that every writer of `name` holds while it writes.
void removeAbandonedOutputs(std::string_view name, std::filesystem::file_time_type lockedAt);
// Closes every file without completing output files (the files they were to replace stay).
void discardAllFiles();

}  // namespace console
