/*
 * One atomic kernel step both checks that the target name is free and renames.
 */
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "console/files/rename_no_replace.h"

namespace console {

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Paths on different filesystems fail with EXDEV; nothing is copied.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

}  // namespace console
