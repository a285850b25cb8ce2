// What one game's sandbox is made of: the user it runs as, the paths it may write and read, the
// one socket it inherits, and its resource limits. Plain data, filled by the server per game.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace server::sandbox {

// The limits are hard limits too, so a game cannot raise them again (the processor time's hard
// limit is 5 s above it: SIGXCPU first, then SIGKILL). 0 leaves one unlimited, but the core
// dump's size, where 0 is none.
struct SandboxLimits {
#ifdef ISKARN_SANITIZED_PROGRAMS
  uint64_t addressSpaceBytes = 0;  // AddressSanitizer reserves terabytes of shadow at its start
#else
  uint64_t addressSpaceBytes = 256ull << 20;
#endif
  uint64_t fileSizeBytes = 4ull << 20;
  uint64_t openFiles = 64;
  // Processes of the game's user id; one game a user id (UidPool), so this bounds the game's own.
  uint64_t processes = 8;
  uint64_t coreBytes = 0;
  // A game waits in poll between keys, so its processor time grows slowly (a scripted sitting of
  // 86 keys through four programs, dumps and all, takes 0.11 s; an idle window game none): a
  // sitting of many thousand keys, its resume's replay included, stays far below, and a game
  // that spins is ended in two minutes.
  uint64_t cpuSeconds = 120;
};

struct SandboxSettings {
  // The user and group the game runs as (taken from a UidPool). Changed only when the server runs
  // as root; otherwise the game keeps the server's.
  uid_t uid = 0;
  gid_t gid = 0;
  // Writable, with everything beneath them: the game's disk directory first, then any file the
  // programs write beside it (the sitting's recording). Each must exist.
  std::vector<std::string> writablePaths;
  // Readable and executable, with everything beneath them: the programs' directory, the game
  // texts' directory, the shared libraries, /dev/null. Paths that do not exist are passed over
  // (/lib64 is missing on some systems).
  std::vector<std::string> readOnlyPaths = defaultReadOnlyPaths();
  // The descriptor the programs inherit (ISKARN_WINDOW_FD); every other one above 2 is closed at
  // exec. -1 when there is none (the scripted console).
  int socketFd = -1;
  SandboxLimits limits;
  // A new network namespace with nothing in it but a loopback that is down (root only).
  bool newNetworkNamespace = true;
  // Such a namespace made once (emptyNetworkNamespace), which the game joins rather than making
  // its own: as bare, since a game may open no socket, and far cheaper to enter than to make and
  // tear down thousands of times. -1: the game makes its own.
  int networkNamespaceFd = -1;
  // Fail the child (and make the server refuse to start) when a part of the sandbox is not
  // available, rather than running with less (see sandboxShortfalls).
  bool requireFullSandbox = false;
  // The seccomp allowlist. Off only to try the other parts alone (the sandbox's own tests).
  bool filterSystemCalls = true;

  static std::vector<std::string> defaultReadOnlyPaths() {
    return {
        "/lib",       "/lib64", "/usr/lib", "/usr/lib64", "/etc/ld.so.cache", "/dev/null",
#ifdef ISKARN_SANITIZED_PROGRAMS
        "/proc/self",  // AddressSanitizer reads its own maps, command line and environment
#endif
    };
  }
};

}  // namespace server::sandbox
