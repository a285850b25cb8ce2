// The instance's disk is its own (MEMFS, no other process shares it), so a look before the
// rename is as good as the system call elsewhere.
#include <cerrno>
#include <cstdio>

#include "console/files/rename_no_replace.h"

namespace console {

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) return EEXIST;
  if (std::rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

}  // namespace console
