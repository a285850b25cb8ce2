/*
 * Gives the terminal back when the program ends without doing so itself. arm() stores the setup
 * and the restore bytes, raises one shared flag and hooks exit, std::terminate and the signals.
 * The exit and terminate hooks run the caller's full restore callback, while a signal handler uses
 * only what was stored beforehand. The flag decides whether a hook does anything, so whichever way
 * out comes first does the work and later ones find it cleared.
 */
#include "console/terminal/terminal_guard.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace console::terminal_guard {
namespace {

constexpr size_t kMaxBytes = 512;

struct Bytes {
  char data[kMaxBytes];
  size_t size;
};

// Two buffers so that a signal arriving while the bytes are replaced still finds a whole set.
Bytes gBytes[2];
std::atomic<int> gCurrent{0};
volatile sig_atomic_t gArmed = 0;
Setup gSetup;
std::terminate_handler gPreviousTerminate = nullptr;
bool gInstalled = false;

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

// Continues after a partial write and retries on EINTR; any other error abandons the rest, since a
// handler has nowhere to report it.
void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

const char* crashNote(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "The ISKARN stopped: invalid memory access\n";
    case SIGABRT:
      return "The ISKARN stopped: aborted\n";
    case SIGBUS:
      return "The ISKARN stopped: bus error\n";
    case SIGFPE:
      return "The ISKARN stopped: arithmetic fault\n";
    default:
      return nullptr;
  }
}

// Async-signal-safe: write, tcsetattr and dup2 only.
void restoreFromSignal(int signal) {
  if (!gArmed) return;
  // Cleared before the work, so a second signal arriving meanwhile does not restore again.
  gArmed = 0;
  const Bytes& bytes = gBytes[gCurrent.load()];
  writeAll(gSetup.ttyFd, bytes.data, bytes.size);
  ::tcsetattr(gSetup.ttyFd, TCSANOW, &gSetup.shellModes);
  // Must precede the note, which would otherwise go wherever fd 2 points while the screen is in
  // use.
  if (gSetup.savedStderr >= 0) ::dup2(gSetup.savedStderr, STDERR_FILENO);
  if (const char* note = crashNote(signal)) writeAll(STDERR_FILENO, note, std::strlen(note));
}

// Installed with SA_RESETHAND: the default action is back in place, and the signal raised here
// is delivered with it once the handler returns (a fault repeats itself the same way).
void onSignal(int signal) {
  const int savedErrno = errno;
  restoreFromSignal(signal);
  ::raise(signal);
  errno = savedErrno;
}

void atExit() {
  if (gArmed && gSetup.orderlyRestore) gSetup.orderlyRestore();
}

void onTerminate() {
  // The terminal backend's callback calls disarm(), so the SIGABRT that follows restores nothing
  // and prints no crash note.
  if (gArmed && gSetup.orderlyRestore) gSetup.orderlyRestore();
  if (gPreviousTerminate) gPreviousTerminate();
  std::abort();
}

void install(int signal) {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void setRestoreBytes(std::string_view restoreBytes) {
  const int next = 1 - gCurrent.load();
  // Longer input is cut at 512 bytes, losing its tail.
  const size_t size = restoreBytes.size() < kMaxBytes ? restoreBytes.size() : kMaxBytes;
  std::memcpy(gBytes[next].data, restoreBytes.data(), size);
  gBytes[next].size = size;
  // Published last: until this store a handler reads the old buffer, after it the filled one.
  gCurrent.store(next);
}

void arm(const Setup& setup, std::string_view restoreBytes) {
  gSetup = setup;
  setRestoreBytes(restoreBytes);
  // Set only once the setup and bytes are complete, because a handler may run right after.
  gArmed = 1;
  // Arming again replaces only the data; a second install would make onTerminate its own
  // predecessor.
  if (gInstalled) return;
  gInstalled = true;
  std::atexit(atExit);
  gPreviousTerminate = std::set_terminate(onTerminate);
  for (int signal : kTerminationSignals) install(signal);
  for (int signal : kCrashSignals) install(signal);
}

void disarm() { gArmed = 0; }

}  // namespace console::terminal_guard
