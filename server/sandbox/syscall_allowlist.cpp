// The allowlist, derived by tracing real sittings: server/sandbox/trace-syscalls runs the
// launcher through the menu, its pagers, a new game, a fight, a save, the chronicle and the
// instructions, in the scripted console and in the window console on a socket, under strace -f,
// and prints the calls the three programs made from the launcher's exec to the end. To re-derive
// after a change to the programs or the libraries they link:
//   server/sandbox/trace-syscalls build/bin build/bin/served
// and compare its list with the traced part below; the sandbox tests then play a sitting under
// the filter. The traced ioctl and prctl are allowed for the one request the traces show.
#include "server/sandbox/syscall_allowlist.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>

namespace server::sandbox {
namespace {

constexpr const char* kAllowed[] = {
    // Traced (x86-64, Debian 12: glibc 2.36, libstdc++ 12), the window console's four marked.
    "access", "arch_prctl", "brk", "close", "execve", "exit_group", "fchmod", "fchown", "fcntl",
    "flock", "fsync",
    "ftruncate",  // a recording (ISKARN_RECORD, as the server's games keep one) begun or resumed
    "futex", "getdents64", "getrandom",
    "lseek",  // window
    "mmap", "mprotect", "munmap", "newfstatat", "openat",
    "poll",  // window
    "pread64", "prlimit64", "read", "readlink",
    "recvmsg",  // window
    "rename", "rseq", "rt_sigaction", "rt_sigprocmask",
    "sendto",  // window
    "set_robust_list", "set_tid_address", "write",
    // Not met in the traces, allowed for paths a sitting rarely takes: returning from a signal
    // handler, a restarted wait, the clock where the vDSO falls back to the kernel, the fatal
    // report's writev and abort()'s raise of SIGABRT at itself.
    "rt_sigreturn", "restart_syscall", "clock_gettime", "clock_nanosleep", "gettimeofday", "writev",
    "getpid", "gettid", "tgkill",
#ifdef ISKARN_SANITIZED_PROGRAMS
    // AddressSanitizer's runtime, traced the same way in a build with ISKARN_SANITIZE (leak
    // detection off: its tracer clones and ptraces, which the sandbox refuses to any game).
    "open", "madvise", "sched_yield", "sigaltstack",
    "pipe2",  // its check whether memory is readable writes it to a pipe
#endif
};

constexpr const char* kRefused[] = {"socket", "socketpair"};

constexpr ArgumentRule kArgumentRules[] = {
    // isatty() is TCGETS; every other request (TIOCSTI among them) is answered as on a file.
    {"ioctl", 1, TCGETS, ENOTTY},
    // libcap's constructor (linked by SDL) reads the capability bounding set.
    {"prctl", 0, PR_CAPBSET_READ, 0},
};

}  // namespace

std::span<const char* const> allowedSyscalls() { return kAllowed; }
std::span<const char* const> refusedSyscalls() { return kRefused; }
std::span<const ArgumentRule> argumentRules() { return kArgumentRules; }

}  // namespace server::sandbox
