// Renaming a file to a name that must not be in use: the rename fails with EEXIST rather than
// replace what is there. Natively it is one system call (rename_no_replace_posix.cpp); a build for
// a platform without it links its own implementation of this header in that file's place.
#pragma once

#include <filesystem>

namespace console {

// 0 when `from` now has the name `to`, else the errno value that tells why not.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace console
