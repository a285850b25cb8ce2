// Entering a game's sandbox in the child between fork and exec, and what this machine lets the
// sandbox be. The order inside is fixed: the root-only steps (a network namespace), the resource
// limits, the user id (setgroups, setgid, setuid), no_new_privs, Landlock, seccomp last (so the
// steps before it need no allowance). A step that fails writes one line to standard error and
// ends the child with status 127.
#pragma once

#include <linux/filter.h>

#include <string>
#include <vector>

#include "server/sandbox/sandbox_settings.h"

namespace server::sandbox {

// What the sandbox of a game started on this machine holds.
struct SandboxSupport {
  bool privileged = false;  // root: user ids from the pool and a network namespace of its own
  int landlockAbi = 0;      // 0: none; 1-3 files; 4 and on also TCP; 6 and on also scopes
};
SandboxSupport sandboxSupport();

// One line for each part the games go without here, for the server to log once at its start
// (and to refuse to start with, when the settings require the full sandbox). Empty: all of it.
std::vector<std::string> sandboxShortfalls(const SandboxSupport& support,
                                           const SandboxSettings& settings);

// Everything that allocates, made in the parent before the fork: the settings, the compiled
// seccomp filter and what this machine supports (about 60 us). The filter is the same for every
// game: a server may plan once and change a copy's user id and paths for each game.
struct SandboxPlan {
  SandboxSettings settings;
  SandboxSupport support;
  std::vector<sock_filter> seccompFilter;
};
// Empty filter with `error` set when the filter cannot be compiled.
SandboxPlan planSandbox(const SandboxSettings& settings, std::string& error);

// A network namespace with nothing in it but a loopback that is down, held by the descriptor
// returned (close-on-exec); -1 with `error` set when it cannot be made (not root).
int emptyNetworkNamespace(std::string& error);

// In the child: enters the sandbox of the plan, allocating nothing; returns only on success.
void enterSandbox(const SandboxPlan& plan);
// The same from the settings alone: plans, then enters. It allocates after the fork, which is safe
// only while the parent has a single thread; a server with threads plans before forking.
void enterSandbox(const SandboxSettings& settings);

}  // namespace server::sandbox
