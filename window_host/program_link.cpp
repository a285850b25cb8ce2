#include "window_host/program_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace window_host {
namespace {

// The environment of the launcher: the host's own, with the window console chosen.
std::vector<std::string> programEnvironment(int programFd) {
  std::vector<std::string> out;
  const std::string console = "ISKARN_CONSOLE=";
  const std::string fd = std::string(console::window::kSocketVariable) + "=";
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    // Inherited values are left out, because with two entries of one name a lookup could find the
    // old one.
    if (text.starts_with(console) || text.starts_with(fd)) continue;
    out.emplace_back(text);
  }
  out.push_back(console + "window");
  out.push_back(fd + std::to_string(programFd));
  return out;
}

// Waits up to `ms` for the child to end; true when it has (it is then reaped into `status`).
bool waitChild(pid_t child, int ms, int& status) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    while (::poll(&p, 1, ms) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    // After a timeout waitpid gives 0, which is not the child, so the result is false and the
    // child can be waited for again.
    return ::waitpid(child, &status, WNOHANG) == child;
  }
  // Without pidfd (kernels before 5.3) the child is waited for without a limit.
  return ::waitpid(child, &status, 0) == child;
}

}  // namespace

ProgramLink::~ProgramLink() {
  if (reader_.joinable()) {
    hangUp();
    reader_.join();
  }
  if (socket_ >= 0) ::close(socket_);
}

bool ProgramLink::start(const std::string& program, Listener listener, std::string& error) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    error = std::string("cannot make the programs' socket: ") + std::strerror(errno);
    return false;
  }
  socket_ = fds[0];
  // The host holds this copy only until the spawn: kept open, it would stop recv from ever reading
  // the end of the programs.
  const int programFd = fds[1];
  ::fcntl(programFd, F_SETFD, 0);  // the one descriptor the programs inherit

  std::vector<std::string> environment = programEnvironment(programFd);
  std::vector<char*> envp;
  // These pointers reach into the strings of environment, which must stay unchanged until the
  // spawn returns.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  const int failed = ::posix_spawn(&child_, path.c_str(), nullptr, nullptr, argv, envp.data());
  ::close(programFd);
  if (failed != 0) {
    error = "cannot start " + program + ": " + std::strerror(failed);
    child_ = -1;
    return false;
  }
  reader_ = std::thread(&ProgramLink::readLoop, this, std::move(listener));
  return true;
}

std::string readProgramMessages(
    int socket, const std::function<void(console::window::ProgramMessage)>& message) {
  console::window::ProgramMessageReader reader;
  std::array<uint8_t, console::window::kMaxMessageBytes> buffer;
  bool reset = false;
  for (;;) {
    iovec part{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(socket, &header, 0);
    if (n == 0) return "";
    if (n < 0) {
      if (errno == EINTR) continue;
      // The last program ended with keys it never read: the end of the programs, as a close is.
      // The reset is reported once, ahead of what the program sent before it ended.
      if (errno == ECONNRESET && !reset) {
        reset = true;
        continue;
      }
      if (errno == ECONNRESET) return "";
      return std::strerror(errno);
    }
    // The programs send one message a datagram; what does not fit is no message of theirs.
    if (header.msg_flags & MSG_TRUNC) {
      ::shutdown(socket, SHUT_RDWR);
      return "a program sent a datagram longer than any message";
    }
    reader.feed(buffer.data(), static_cast<size_t>(n));
    while (std::optional<console::window::ProgramMessage> next = reader.next()) {
      message(std::move(*next));
    }
    if (reader.failed()) {
      ::shutdown(socket, SHUT_RDWR);
      return "a program sent " + reader.error();
    }
  }
}

void ProgramLink::readLoop(Listener listener) {
  listener.ended(readProgramMessages(socket_, listener.message));
}

bool ProgramLink::send(const console::window::HostMessage& message) {
  const std::vector<uint8_t> bytes = console::window::encode(message);
  for (;;) {
    const ssize_t n = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // SOCK_SEQPACKET takes a message whole or not at all, so no remainder is left to send.
    if (n >= 0) return true;
    if (errno != EINTR) return false;
  }
}

void ProgramLink::hangUp() {
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

int ProgramLink::waitForEnd(int graceMs) {
  // This join has no time limit; graceMs counts only from the moment the reader has ended.
  if (reader_.joinable()) reader_.join();
  if (child_ < 0) return 1;
  int status = 0;
  if (!waitChild(child_, graceMs, status)) {
    ::kill(child_, SIGHUP);
    if (!waitChild(child_, graceMs, status)) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, &status, 0);
    }
  }
  // A reaped pid may be reused, so it is forgotten here; a second call returns 1.
  child_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // SIGHUP is signal 1, so a child it ended gives 129.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace window_host
