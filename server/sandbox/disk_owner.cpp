/*
 * Changes the owner of each path, and of a directory's direct entries, to the ids given. Both
 * public functions run the same walk and differ only in those ids; without root they return true
 * and touch nothing. The first failure ends the walk with error set, and what was changed before
 * it stays changed.
 */
#include "server/sandbox/disk_owner.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace server::sandbox {
namespace {

bool chownOne(int dirFd, const char* name, uid_t uid, gid_t gid, std::string& error) {
  // Never through a link the game made: the link's own owner changes, not its target's.
  if (::fchownat(dirFd, name, uid, gid, AT_SYMLINK_NOFOLLOW) == 0) return true;
  error = std::string("cannot give ") + name + " its owner: " + std::strerror(errno);
  return false;
}

bool chownTree(const std::string& path, uid_t uid, gid_t gid, std::string& error) {
  if (!chownOne(AT_FDCWD, path.c_str(), uid, gid, error)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR) return true;  // a file: it has its owner already
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // Set through the descriptor, so the mode reaches the directory that was opened even if the path
  // is replaced meanwhile.
  if (::fchmod(fd, 0700) != 0) {
    error = "cannot close " + path + " to others: " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    error = "cannot list " + path;
    return false;
  }
  bool ok = true;
  while (const dirent* entry = ::readdir(dir)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    // The name is resolved in the open directory, not through the path again.
    if (!chownOne(::dirfd(dir), entry->d_name, uid, gid, error)) {
      error = path + "/" + error;
      ok = false;
      break;
    }
  }
  ::closedir(dir);
  return ok;
}

}  // namespace

bool lendToGame(const std::vector<std::string>& paths, uid_t uid, gid_t gid, std::string& error) {
  if (::geteuid() != 0) return true;
  for (const std::string& path : paths) {
    if (!chownTree(path, uid, gid, error)) return false;
  }
  return true;
}

bool takeBackFromGame(const std::vector<std::string>& paths, std::string& error) {
  if (::geteuid() != 0) return true;
  for (const std::string& path : paths) {
    // Past the check above the effective user is 0, so the paths go to root.
    if (!chownTree(path, ::geteuid(), ::getegid(), error)) return false;
  }
  return true;
}

}  // namespace server::sandbox
