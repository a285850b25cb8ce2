// sandbox_run: enters a game's sandbox and execs a program in it, as the server's game child
// does, for the sandbox's tests and its benchmark.
//   sandbox_run [--uid N] [--gid N] --writable PATH... [--read-only PATH]... [--socket-fd N]
//               [--address-space BYTES] [--cpu-seconds N] [--no-syscall-filter]
//               [--no-network-namespace]
//               [--require-full] -- PROGRAM [ARG...]
// --read-only adds to the default read-only paths (the shared libraries, /dev/null). Like the
// server's game child, it asks for SIGKILL when its parent dies.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/sandbox/sandbox.h"

namespace {

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "sandbox_run: %s\n", why);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  server::sandbox::SandboxSettings settings;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string option = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage(("no value after " + option).c_str());
      return argv[++i];
    };
    if (option == "--uid") {
      settings.uid = static_cast<uid_t>(std::strtoul(value(), nullptr, 10));
    } else if (option == "--gid") {
      settings.gid = static_cast<gid_t>(std::strtoul(value(), nullptr, 10));
    } else if (option == "--writable") {
      settings.writablePaths.push_back(value());
    } else if (option == "--read-only") {
      settings.readOnlyPaths.push_back(value());
    } else if (option == "--socket-fd") {
      settings.socketFd = std::atoi(value());
    } else if (option == "--address-space") {
      settings.limits.addressSpaceBytes = std::strtoull(value(), nullptr, 10);
    } else if (option == "--cpu-seconds") {
      settings.limits.cpuSeconds = std::strtoull(value(), nullptr, 10);
    } else if (option == "--no-syscall-filter") {
      settings.filterSystemCalls = false;
    } else if (option == "--no-network-namespace") {
      settings.newNetworkNamespace = false;
    } else if (option == "--require-full") {
      settings.requireFullSandbox = true;
    } else {
      usage(("unknown option " + option).c_str());
    }
  }
  if (i + 1 >= argc) usage("no program after --");
  std::string error;
  const server::sandbox::SandboxPlan plan = server::sandbox::planSandbox(settings, error);
  if (!error.empty()) usage(error.c_str());
  ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  server::sandbox::enterSandbox(plan);
  ::execv(argv[i + 1], argv + i + 1);
  std::fprintf(stderr, "sandbox_run: cannot run %s: %s\n", argv[i + 1], std::strerror(errno));
  return 127;
}
