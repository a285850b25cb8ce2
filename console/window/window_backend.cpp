// The window console. The host shows what the cell store held at the last present(); a shadow
// copy of it lets each present() send only the cells that changed. While the host holds the
// clock, the program's time stands still and its waits sleep in poll(2) until it is released.
#include "console/window/window_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <variant>

#include "console/core/key_queue.h"
#include "console/core/real_clock.h"
#include "console/core/screen_store.h"
#include "console/core/shown_screen.h"
#include "console/core/sound_hooks.h"
#include "console/files/files.h"
#include "console/window/window_protocol.h"

namespace console {
namespace {

constexpr char kNoHost[] =
    "ISKARN_CONSOLE=window needs the socket of the window host in ISKARN_WINDOW_FD; "
    "start the game with iskarn-window\n";

class WindowBackend final : public Backend {
 public:
  WindowBackend(int fd, const std::string& programName) : fd_(fd) {
    // The next program of a hand-over speaks over the same socket.
    const int flags = ::fcntl(fd_, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC)) ::fcntl(fd_, F_SETFD, flags & ~FD_CLOEXEC);
    send(window::Hello{window::kProtocolVersion, helloName(programName)});
    current_ = this;
  }
  ~WindowBackend() override {
    if (current_ == this) current_ = nullptr;
  }
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  static WindowBackend* running() { return current_; }

  DisplayKind displayKind() const override { return DisplayKind::colour80; }

  void present(const ScreenStore& screen) override {
    if (!shown_.differsFrom(screen)) return;
    send(shown_.cells() ? window::changesBetween(*shown_.cells(), screen.cells, screen.cursorRow,
                                                 screen.cursorCol, screen.cursorShown)
                        : window::wholeScreen(screen.cells, screen.cursorRow, screen.cursorCol,
                                              screen.cursorShown));
    shown_.remember(screen);
  }

  void collectKeys(KeyQueue& keys) override {
    readAvailable();
    for (std::string& key : pending_) keys.store(std::move(key));
    pending_.clear();
  }

  void discardInput() override {
    readAvailable();
    pending_.clear();
  }

  int64_t nowMicros() override { return clock_.micros(); }

  // Sleeps in poll(2) on the socket, without a timeout while the clock is held. What arrives while
  // the program waits only for the clock is read at once (so the socket never stays readable under
  // a sleeping poll) and kept for it.
  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    for (;;) {
      if (wakeOnKey && !pending_.empty()) return;
      const int64_t now = nowMicros();
      if (now >= deadline && !clock_.held()) return;
      const int millis =
          clock_.held() ? -1
                        : static_cast<int>(std::min<int64_t>((deadline - now + 999) / 1000, 60000));
      pollfd socket{fd_, POLLIN, 0};
      const int ready = ::poll(&socket, 1, millis);
      if (ready > 0) {
        readAvailable();
        if (socket.revents & (POLLHUP | POLLERR | POLLNVAL)) hostLost("");
      } else if (ready < 0 && errno != EINTR) {
        hostLost(std::strerror(errno));  // poll cannot watch the socket: never spin
      }
    }
  }

  void finish(const ScreenStore& screen, bool) override { present(screen); }
  void restoreAfterFailedHandOver() override {}
  bool usesVirtualTime() const override { return false; }
  SoundRoute soundRoute() const override { return SoundRoute::device; }

  // Also what sendToWindowHost sends through.
  void send(const window::ProgramMessage& message) {
    const std::vector<uint8_t> bytes = window::encode(message);
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        hostLost(std::strerror(errno));
      }
      sent += static_cast<size_t>(n);
    }
  }

 private:
  // Takes every message that has arrived, without waiting.
  void readAvailable() {
    std::array<uint8_t, window::kMaxMessageBytes> buffer;
    for (;;) {
      iovec part{buffer.data(), buffer.size()};
      msghdr header{};
      header.msg_iov = &part;
      header.msg_iovlen = 1;
      const ssize_t n = ::recvmsg(fd_, &header, MSG_DONTWAIT);
      if (n == 0) hostLost("");
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        hostLost(std::strerror(errno));
      }
      // The host sends one message a datagram; what does not fit is no message of its own.
      if (header.msg_flags & MSG_TRUNC) hostLost("it sent a datagram longer than any message");
      reader_.feed(buffer.data(), static_cast<size_t>(n));
      while (std::optional<window::HostMessage> message = reader_.next()) take(*message);
      if (reader_.failed()) hostLost("it sent " + reader_.error());
    }
  }

  void take(const window::HostMessage& message) {
    if (const auto* key = std::get_if<window::KeyPress>(&message)) {
      // The break key silences the sound as it is read, even in a wait that only watches the
      // clock; the key itself waits in order for the program's next poll.
      notePressed(key->text);
      pending_.push_back(key->text);
    } else if (const auto* welcome = std::get_if<window::Welcome>(&message)) {
      if (welcome->version != window::kProtocolVersion) {
        hostLost("it speaks version " + std::to_string(welcome->version) + ", this program " +
                 std::to_string(window::kProtocolVersion));
      }
    } else if (const auto* state = std::get_if<window::WindowState>(&message)) {
      windowState_ = *state;
    } else if (const auto* hold = std::get_if<window::ClockHold>(&message)) {
      clock_.hold(hold->held);
    }
  }

  // The name the host is told: the program file's name, cut to what a hello carries.
  static std::string helloName(const std::string& programName) {
    std::string name = programName.substr(0, window::kMaxNameBytes);
    for (char& c : name) {
      if (c < 0x20 || c > 0x7E) c = '?';
    }
    return name;
  }

  // The window closed or its host ended: the program ends as on a lost terminal, leaving the
  // files it was writing as they were before.
  [[noreturn]] void hostLost(const std::string& why) {
    current_ = nullptr;  // the sound stopped below sends nothing more to the host that is gone
    discardAllFiles();
    stopSound();
    std::fprintf(stderr, "The ISKARN lost its window%s%s\n", why.empty() ? "" : ": ", why.c_str());
    std::exit(1);
  }

  int fd_;
  RealClock clock_;
  window::HostMessageReader reader_;
  std::deque<std::string> pending_;
  ShownScreen shown_;
  // The window as the host last described it; the picture scales to any size, so nothing
  // here depends on it yet.
  window::WindowState windowState_;
  // The program's window console while its host is there, for the parts of the program beside
  // the console that speak to the host.
  static inline WindowBackend* current_ = nullptr;
};

}  // namespace

std::unique_ptr<Backend> makeWindowBackend(int socketFd, const std::string& programName) {
  return std::make_unique<WindowBackend>(socketFd, programName);
}

bool sendToWindowHost(const window::ProgramMessage& message) {
  WindowBackend* running = WindowBackend::running();
  if (!running) return false;
  running->send(message);
  return true;
}

bool windowConsoleRuns() { return WindowBackend::running() != nullptr; }

std::unique_ptr<Backend> makeWindowBackend(const std::string& programName) {
  const char* setting = std::getenv(window::kSocketVariable);
  char* end = nullptr;
  const long fd = setting && *setting ? std::strtol(setting, &end, 10) : -1;
  struct stat status {};
  if (fd < 0 || fd > 1 << 20 || *end != '\0' || ::fstat(static_cast<int>(fd), &status) != 0 ||
      !S_ISSOCK(status.st_mode)) {
    std::fputs(kNoHost, stderr);
    return nullptr;
  }
  return makeWindowBackend(static_cast<int>(fd), programName);
}

}  // namespace console
