#include "server/sandbox/sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "server/sandbox/landlock_rules.h"
#include "server/sandbox/seccomp_filter.h"

namespace server::sandbox {
namespace {

// Writes "sandbox: <step>: <reason>" with write(2) alone and ends the child.
[[noreturn]] void fail(const char* step, int error) {
  // strerrordesc_np, unlike strerror, touches no locale: safe after fork.
  const char* reason = error ? ::strerrordesc_np(error) : "not available here";
  if (!reason) reason = "unknown error";
  for (const char* part : {"sandbox: ", step, ": ", reason, "\n"}) {
    ssize_t ignored = ::write(STDERR_FILENO, part, ::strlen(part));
    (void)ignored;
  }
  ::_exit(127);
}

// Sets a limit, soft and hard; 0 leaves it unlimited.
void limit(int resource, uint64_t value, const char* step, uint64_t hardAbove = 0) {
  const rlimit both{value ? value : RLIM_INFINITY, value ? value + hardAbove : RLIM_INFINITY};
  if (::setrlimit(resource, &both) != 0) fail(step, errno);
}

// Descriptors the server left open without close-on-exec reach no program: only the standard
// three and the game's socket pass the exec.
void closeOthersAtExec(int socketFd) {
  constexpr unsigned kCloexec = 1u << 2;  // CLOSE_RANGE_CLOEXEC, Linux 5.11
  auto mark = [](unsigned first, unsigned last) {
    return first > last || ::syscall(SYS_close_range, first, last, kCloexec) == 0;
  };
  bool done = socketFd > 2 ? mark(3, static_cast<unsigned>(socketFd) - 1) &&
                                 mark(static_cast<unsigned>(socketFd) + 1, ~0u)
                           : mark(3, ~0u);
  // Kernels before 5.11 lack the flag; the server's child closes what it holds itself.
  if (!done && errno != EINVAL && errno != ENOSYS) {
    fail("mark the other descriptors close-on-exec", errno);
  }
}

}  // namespace

namespace {

// The holder of a new network namespace, until the server has opened it.
int holdNamespace(void*) {
  for (;;) ::pause();
}

alignas(64) char holderStack[16 * 1024];

}  // namespace

int emptyNetworkNamespace(std::string& error) {
  const pid_t holder =
      ::clone(holdNamespace, holderStack + sizeof holderStack, CLONE_NEWNET | SIGCHLD, nullptr);
  if (holder < 0) {
    error = std::string("cannot make a network namespace: ") + std::strerror(errno);
    return -1;
  }
  const std::string path = "/proc/" + std::to_string(holder) + "/ns/net";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) error = "cannot open " + path + ": " + std::strerror(errno);
  ::kill(holder, SIGKILL);
  while (::waitpid(holder, nullptr, 0) < 0 && errno == EINTR) {
  }
  return fd;
}

SandboxSupport sandboxSupport() { return {::geteuid() == 0, landlockAbi()}; }

std::vector<std::string> sandboxShortfalls(const SandboxSupport& support,
                                           const SandboxSettings& settings) {
  std::vector<std::string> out;
  if (!support.privileged) {
    out.push_back(
        "the server is not root: games run under its own user id (no user id of their own, so "
        "the process limit counts the server's processes too and the file system's permissions "
        "do not part one game from another; Landlock does)");
    if (settings.newNetworkNamespace) {
      out.push_back(
          "the server is not root: games share its network namespace (seccomp still "
          "refuses them sockets)");
    }
  }
  if (support.landlockAbi < 1) {
    out.push_back(
        "the kernel has no Landlock: a game's file access is bounded by its user id "
        "alone");
  } else if (support.landlockAbi < 4) {
    out.push_back("the kernel's Landlock (ABI " + std::to_string(support.landlockAbi) +
                  ") bounds files alone: no TCP rules, no signal scope (seccomp refuses sockets)");
  }
  if (!settings.filterSystemCalls) out.push_back("the system call filter is off");
  return out;
}

SandboxPlan planSandbox(const SandboxSettings& settings, std::string& error) {
  SandboxPlan plan{settings, sandboxSupport(), {}};
  if (settings.filterSystemCalls) plan.seccompFilter = compileSeccompFilter(error);
  return plan;
}

void enterSandbox(const SandboxPlan& plan) {
  const SandboxSettings& s = plan.settings;
  const bool full = s.requireFullSandbox;
  if (s.filterSystemCalls && plan.seccompFilter.empty()) fail("seccomp", EINVAL);
  closeOthersAtExec(s.socketFd);

  if (plan.support.privileged) {
    if (s.newNetworkNamespace && s.networkNamespaceFd >= 0) {
      if (::setns(s.networkNamespaceFd, CLONE_NEWNET) != 0) fail("network namespace", errno);
    } else if (s.newNetworkNamespace && ::unshare(CLONE_NEWNET) != 0) {
      fail("network namespace", errno);
    }
  } else if (full) {
    fail("user id and network namespace (the server is not root)", 0);
  }

  const SandboxLimits& l = s.limits;
  limit(RLIMIT_AS, l.addressSpaceBytes, "address space limit");
  limit(RLIMIT_FSIZE, l.fileSizeBytes, "file size limit");
  limit(RLIMIT_NOFILE, l.openFiles, "open files limit");
  limit(RLIMIT_NPROC, l.processes, "process limit");
  const rlimit core{l.coreBytes, l.coreBytes};  // 0 here is no core dump at all
  if (::setrlimit(RLIMIT_CORE, &core) != 0) fail("core dump limit", errno);
  // SIGXCPU at the limit, which names the fault in the server's log; SIGKILL a little after, for
  // a game that ignores it.
  limit(RLIMIT_CPU, l.cpuSeconds, "processor time limit", 5);

  if (plan.support.privileged) {
    if (s.uid == 0 || s.gid == 0) fail("user id (a game never runs as root)", EINVAL);
    // The kernel forgets the parent-death signal when the user id changes; the game keeps the
    // one its child was given, so that it still ends with the server.
    int deathSignal = 0;
    ::prctl(PR_GET_PDEATHSIG, &deathSignal, 0, 0, 0);
    // The system calls themselves, for this process alone: the C library's wrappers would also
    // change the ids of every thread they know of, which a child that still shares the server's
    // memory (vfork) must not do.
    if (::syscall(SYS_setgroups, 0, nullptr) != 0) fail("setgroups", errno);
    if (::syscall(SYS_setresgid, s.gid, s.gid, s.gid) != 0) fail("setgid", errno);
    if (::syscall(SYS_setresuid, s.uid, s.uid, s.uid) != 0) fail("setuid", errno);
    if (deathSignal && ::prctl(PR_SET_PDEATHSIG, deathSignal, 0, 0, 0) != 0) {
      fail("parent-death signal", errno);
    }
  }

  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail("no_new_privs", errno);

  const char* step = "Landlock";
  const int landlocked = applyLandlock(s.writablePaths, s.readOnlyPaths, step);
  // Without Landlock in the kernel the game goes on with less, unless all is required; a kernel
  // that has it but refuses the rules is a fault.
  if (landlocked != 0 && (landlocked != ENOSYS || full)) fail(step, landlocked);

  if (s.filterSystemCalls) {
    const int filtered = installSeccompFilter(plan.seccompFilter);
    if (filtered != 0) fail("seccomp", filtered);
  }
}

void enterSandbox(const SandboxSettings& settings) {
  std::string error;
  const SandboxPlan plan = planSandbox(settings, error);
  if (!error.empty()) {
    const std::string line = "sandbox: " + error + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    ::_exit(127);
  }
  enterSandbox(plan);
}

}  // namespace server::sandbox
