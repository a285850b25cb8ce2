#include "server/sandbox/landlock_rules.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace server::sandbox {
namespace {

// Debian 12's kernel headers stop at ABI 2; the later rights and fields are the kernel's own
// numbers (include/uapi/linux/landlock.h), offered only where landlockAbi() reports them.
constexpr uint64_t kTruncate = 1ull << 14;     // ABI 3
constexpr uint64_t kIoctlDevice = 1ull << 15;  // ABI 5
constexpr uint64_t kBindTcp = 1ull << 0;       // ABI 4, network rights
constexpr uint64_t kConnectTcp = 1ull << 1;
constexpr uint64_t kScopeAbstractUnixSocket = 1ull << 0;  // ABI 6, scopes
constexpr uint64_t kScopeSignal = 1ull << 1;

// The ruleset attribute as the kernel reads it since ABI 6; older kernels take the shorter
// prefix, and refuse the longer one unless its extra fields are zero (which they are there).
struct RulesetAttr {
  uint64_t handledAccessFs;
  uint64_t handledAccessNet;
  uint64_t scoped;
};

struct PathBeneathAttr {
  uint64_t allowedAccess;
  int32_t parentFd;
} __attribute__((packed));

constexpr uint64_t kFileRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE;
constexpr uint64_t kReadRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

uint64_t fsRightsOf(int abi) {
  uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1: execute .. make_sym
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= kTruncate;
  if (abi >= 5) rights |= kIoctlDevice;
  return rights;
}

int addPath(int ruleset, const char* path, uint64_t rights, bool mustExist, const char*& step) {
  const int fd = ::open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) {
    if (!mustExist && errno == ENOENT) return 0;
    step = "open a path for Landlock";
    return errno;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    step = "stat a path for Landlock";
    const int error = errno;
    ::close(fd);
    return error;
  }
  // A rule on a file takes only the rights that apply to files.
  if (!S_ISDIR(info.st_mode)) rights &= kFileRights | kTruncate | kIoctlDevice;
  PathBeneathAttr rule{rights, fd};
  const long added =
      ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  const int error = added == 0 ? 0 : errno;
  ::close(fd);
  if (error != 0) step = "add a Landlock rule";
  return error;
}

}  // namespace

int landlockAbi() {
  const long abi =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi < 0 ? 0 : static_cast<int>(abi);
}

int applyLandlock(const std::vector<std::string>& writable,
                  const std::vector<std::string>& readOnly, const char*& step) {
  const int abi = landlockAbi();
  if (abi < 1) {
    step = "Landlock is not available";
    return ENOSYS;
  }
  const uint64_t fsRights = fsRightsOf(abi);
  RulesetAttr attr{fsRights, 0, 0};
  // No TCP rules at all: binding and connecting are refused (the network namespace, where there
  // is one, already has nothing to reach).
  if (abi >= 4) attr.handledAccessNet = kBindTcp | kConnectTcp;
  if (abi >= 6) attr.scoped = kScopeAbstractUnixSocket | kScopeSignal;
  const int ruleset =
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (ruleset < 0) {
    step = "create the Landlock ruleset";
    return errno;
  }
  int error = 0;
  for (const std::string& path : writable) {
    if ((error = addPath(ruleset, path.c_str(), fsRights, true, step)) != 0) break;
  }
  for (size_t i = 0; error == 0 && i < readOnly.size(); ++i) {
    error = addPath(ruleset, readOnly[i].c_str(), kReadRights & fsRights, false, step);
  }
  if (error == 0 && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
    error = errno;
    step = "restrict the process with Landlock";
  }
  ::close(ruleset);
  return error;
}

}  // namespace server::sandbox
