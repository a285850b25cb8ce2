// The game's seccomp filter as a classic BPF program, compiled by libseccomp before the fork so
// that the child only hands it to the kernel (no allocation after fork).
#pragma once

#include <linux/filter.h>

#include <string>
#include <vector>

namespace server::sandbox {

// The allowlist of syscall_allowlist.h for this machine's architecture; an unlisted call kills the
// process. Empty with `error` set when libseccomp fails.
std::vector<sock_filter> compileSeccompFilter(std::string& error);

// Installs a compiled filter on the calling thread; no_new_privs must be set already. Returns 0 or
// an errno. Async-signal-safe.
int installSeccompFilter(const std::vector<sock_filter>& program);

}  // namespace server::sandbox
