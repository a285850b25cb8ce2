// sandbox_probe CHECK [ARG...]: tries one thing a game must not (or must) be able to do and
// prints what happened on one line, for the sandbox's tests to compare with what they expect:
// "allowed", "refused <ERRNO NAME>", or a count and the error that stopped it. A check the
// sandbox answers by killing the process prints nothing; the caller sees the signal.
//   read FILE · write FILE · list DIR · exec FILE · socket inet|unix · fork COUNT ·
//   grow FILE BYTES · map BYTES · ids · deathsignal · interfaces · spin ·
//   ioctl (FIONREAD on standard input) · limits
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int outcome(bool ok) {
  if (ok) {
    std::printf("allowed\n");
  } else {
    std::printf("refused %s\n", strerrorname_np(errno));
  }
  return 0;
}

int readFile(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  char byte;
  return outcome(fd >= 0 && ::read(fd, &byte, 1) >= 0);
}

int writeFile(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  return outcome(fd >= 0 && ::write(fd, "x", 1) == 1);
}

int listDir(const char* path) { return outcome(::opendir(path) != nullptr); }

int execFile(const char* path) {
  char* argv[] = {const_cast<char*>(path), nullptr};
  ::execv(path, argv);
  return outcome(false);
}

int openSocket(const std::string& family) {
  const int fd = ::socket(family == "unix" ? AF_UNIX : AF_INET, SOCK_STREAM, 0);
  return outcome(fd >= 0);
}

// Forks up to `count` children, each waiting until the probe ends; reports how many it made.
int forkChildren(int count) {
  std::vector<pid_t> children;
  int error = 0;
  while (static_cast<int>(children.size()) < count) {
    const pid_t child = ::fork();
    if (child == 0) {
      for (;;) ::pause();
    }
    if (child < 0) {
      error = errno;
      break;
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  std::printf("forked %zu%s%s\n", children.size(), error ? ", then " : "",
              error ? strerrorname_np(error) : "");
  return 0;
}

// Writes `bytes` to `path`, with SIGXFSZ ignored so that the limit shows as an error.
int grow(const char* path, long bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return outcome(false);
  static char block[65536];
  long written = 0;
  int error = 0;
  while (written < bytes) {
    const ssize_t n = ::write(fd, block, std::min<long>(sizeof block, bytes - written));
    if (n <= 0) {
      error = errno;
      break;
    }
    written += n;
  }
  std::printf("wrote %ld%s%s\n", written, error ? ", then " : "",
              error ? strerrorname_np(error) : "");
  return 0;
}

int mapMemory(long bytes) {
  void* p = ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return outcome(p != MAP_FAILED);
}

int ids() {
  std::printf("uid %u gid %u groups %d\n", ::getuid(), ::getgid(), ::getgroups(0, nullptr));
  return 0;
}

int deathSignal() {
  int signal = 0;
  ::prctl(PR_GET_PDEATHSIG, &signal, 0, 0, 0);
  std::printf("death signal %d\n", signal);
  return 0;
}

// The network interfaces the probe sees, by name.
int interfaces() {
  struct if_nameindex* all = ::if_nameindex();
  if (!all) return outcome(false);
  std::string names;
  for (struct if_nameindex* i = all; i->if_index != 0; ++i) names += std::string(" ") + i->if_name;
  ::if_freenameindex(all);
  std::printf("interfaces%s\n", names.c_str());
  return 0;
}

// Spins in user space, as a game caught in a loop would, until the processor time limit.
[[noreturn]] void spin() {
  volatile unsigned turns = 0;
  for (;;) turns = turns + 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // a line printed before a kill still arrives
  const std::string check = argc > 1 ? argv[1] : "";
  const char* arg = argc > 2 ? argv[2] : "";
  if (check == "read") return readFile(arg);
  if (check == "write") return writeFile(arg);
  if (check == "list") return listDir(arg);
  if (check == "exec") return execFile(arg);
  if (check == "socket") return openSocket(arg);
  if (check == "fork") return forkChildren(std::atoi(arg));
  if (check == "grow" && argc > 3) return grow(arg, std::atol(argv[3]));
  if (check == "map") return mapMemory(std::atol(arg));
  if (check == "ids") return ids();
  if (check == "deathsignal") return deathSignal();
  if (check == "interfaces") return interfaces();
  if (check == "spin") spin();
  if (check == "limits") {
    // Soft and hard limits in one line: bytes of core dump, open files.
    rlimit core{}, files{};
    ::getrlimit(RLIMIT_CORE, &core);
    ::getrlimit(RLIMIT_NOFILE, &files);
    std::printf("core %llu/%llu files %llu/%llu\n", static_cast<unsigned long long>(core.rlim_cur),
                static_cast<unsigned long long>(core.rlim_max),
                static_cast<unsigned long long>(files.rlim_cur),
                static_cast<unsigned long long>(files.rlim_max));
    return 0;
  }
  if (check == "ioctl") {
    int waiting = 0;
    return outcome(::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0);
  }
  std::fprintf(stderr,
               "usage: sandbox_probe "
               "read|write|list|exec|socket|fork|grow|map|ids|deathsignal|interfaces|spin|ioctl|"
               "limits ...\n");
  return 2;
}
