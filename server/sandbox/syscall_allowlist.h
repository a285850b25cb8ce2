// The system calls a game's programs may make, by name, and the few that are refused rather than
// fatal. Everything else ends the game's process (SECCOMP_RET_KILL_PROCESS).
#pragma once

#include <cstdint>
#include <span>

namespace server::sandbox {

// Allowed without conditions on their arguments.
std::span<const char* const> allowedSyscalls();
// Called by the programs or their libraries, but answered with EPERM (socket: the programs speak
// only on the socket they inherit).
std::span<const char* const> refusedSyscalls();

// Allowed when one argument has one value; with another value, answered with `otherwiseErrno`,
// or fatal like an unlisted call when that is 0.
struct ArgumentRule {
  const char* name;
  unsigned argument;  // 0-5
  uint64_t value;
  int otherwiseErrno;
};
std::span<const ArgumentRule> argumentRules();

}  // namespace server::sandbox
