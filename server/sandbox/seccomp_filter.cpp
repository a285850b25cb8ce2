/*
 * Turns the syscall lists into a BPF program and installs it. compileSeccompFilter fills a
 * libseccomp context whose default is to kill the process, adds the rules by name, exports the
 * result to an in-memory file and reads it back as a vector. installSeccompFilter hands that
 * vector to the kernel. An empty vector means the compilation failed.
 */
#include "server/sandbox/seccomp_filter.h"

#include <errno.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>

#include "server/sandbox/syscall_allowlist.h"

namespace server::sandbox {
namespace {

// Releases the context on each return from compileSeccompFilter, the failed ones included.
struct Context {
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
  ~Context() {
    if (ctx) seccomp_release(ctx);
  }
};

// SCMP_A0 and the like leave datum_b to the compiler's zeroing, which Clang warns of.
scmp_arg_cmp argumentIs(unsigned index, scmp_compare op, uint64_t value) {
  return scmp_arg_cmp{index, op, value, 0};
}

bool addRules(scmp_filter_ctx ctx, std::string& error) {
  auto rule = [&](const char* name, uint32_t action, unsigned count,
                  const scmp_arg_cmp* conditions) {
    const int number = seccomp_syscall_resolve_name(name);
    // A name this architecture lacks (a 32-bit-only call) is no call the programs can make.
    if (number == __NR_SCMP_ERROR) return true;
    const int failed = seccomp_rule_add_array(ctx, action, number, count, conditions);
    // libseccomp returns a negated errno value, hence the sign change.
    if (failed != 0)
      error = std::string("seccomp rule for ") + name + ": " + std::strerror(-failed);
    return failed == 0;
  };
  for (const char* name : allowedSyscalls()) {
    if (!rule(name, SCMP_ACT_ALLOW, 0, nullptr)) return false;
  }
  for (const char* name : refusedSyscalls()) {
    if (!rule(name, SCMP_ACT_ERRNO(EPERM), 0, nullptr)) return false;
  }
  for (const ArgumentRule& r : argumentRules()) {
    const scmp_arg_cmp is = argumentIs(r.argument, SCMP_CMP_EQ, r.value);
    if (!rule(r.name, SCMP_ACT_ALLOW, 1, &is)) return false;
    // The complement of the condition above, so no call matches both. For ioctl, TCGETS is allowed
    // and other requests get ENOTTY; prctl has otherwiseErrno 0, so it gets no second rule and its
    // other values fall to the killing default.
    const scmp_arg_cmp isNot = argumentIs(r.argument, SCMP_CMP_NE, r.value);
    if (r.otherwiseErrno && !rule(r.name, SCMP_ACT_ERRNO(r.otherwiseErrno), 1, &isNot)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<sock_filter> compileSeccompFilter(std::string& error) {
  Context context;
  if (!context.ctx) {
    error = "seccomp_init failed";
    return {};
  }
  if (!addRules(context.ctx, error)) return {};
  // libseccomp 2.5 exports only to a descriptor: an anonymous file, read back.
  const int fd = ::memfd_create("seccomp-filter", MFD_CLOEXEC);
  if (fd < 0) {
    error = std::string("memfd_create: ") + std::strerror(errno);
    return {};
  }
  std::vector<sock_filter> program;
  const int exported = seccomp_export_bpf(context.ctx, fd);
  // The end offset is the size, which must be whole instructions: at 8 bytes each, 800 bytes make
  // 100.
  const off_t bytes = ::lseek(fd, 0, SEEK_END);
  if (exported != 0 || bytes <= 0 || bytes % sizeof(sock_filter) != 0) {
    error = "seccomp_export_bpf failed";
  } else {
    program.resize(static_cast<size_t>(bytes) / sizeof(sock_filter));
    if (::pread(fd, program.data(), static_cast<size_t>(bytes), 0) != bytes) {
      error = "reading the exported seccomp filter failed";
      program.clear();
    }
  }
  ::close(fd);
  return program;
}

// The kernel only reads the program, so the const_cast lets nothing change it. Once installed, the
// filter cannot be removed and stays through exec.
int installSeccompFilter(const std::vector<sock_filter>& program) {
  sock_fprog prog{static_cast<unsigned short>(program.size()),
                  const_cast<sock_filter*>(program.data())};
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog, 0, 0) != 0) return errno;
  return 0;
}

}  // namespace server::sandbox
