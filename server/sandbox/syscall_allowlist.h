// The system calls a game's programs may make, by name, and the few that are refused rather than
// fatal. Everything else ends the game's process (SECCOMP_RET_KILL_PROCESS).
#pragma once

#include <span>

namespace server::sandbox {

// Allowed without conditions on their arguments.
std::span<const char* const> allowedSyscalls();
// Called by the programs or their libraries, but answered with an error (socket: the programs
// speak only on the socket they inherit).
std::span<const char* const> refusedSyscalls();

}  // namespace server::sandbox
