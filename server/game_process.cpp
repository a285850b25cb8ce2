#include "server/game_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "console/window/window_protocol.h"
#include "server/prepare_game_child.h"

extern char** environ;

namespace server {
namespace {

// The programs' end of the socket, in every child: the descriptor after standard error.
constexpr int kChildSocketFd = 3;

// What the child needs between its start and exec, all made before it starts.
struct ChildStart {
  int programsSocket = -1;
  int log = -1;
  int nothing = -1;
  pid_t parent = 0;
  const char* path = nullptr;
  char** argv = nullptr;
  char** envp = nullptr;
  const GameSandbox* sandbox = nullptr;
};

// The child shares the server's memory until it execs (CLONE_VM | CLONE_VFORK, as posix_spawn
// does), so starting it copies no page tables and leaves the server no copy-on-write faults
// after: with thousands of games that was most of a game's start. The server waits meanwhile.
// Here only system calls that touch nothing of the server's memory but this stack.
int childMain(void* argument) {
  const ChildStart& start = *static_cast<const ChildStart*>(argument);
  ::setsid();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != start.parent) ::_exit(127);  // the server ended before the line above
  // The server's handlers would run on its memory: every caught signal goes back to its default
  // before the signals the server blocked for the start are let through.
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction action {};
    if (::sigaction(number, nullptr, &action) != 0) continue;
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = SIG_DFL;
    ::sigaction(number, &action, nullptr);
  }
  // The programs' socket lands on kChildSocketFd, the other ends on 0-2; dup2 clears close-on-
  // exec on the copies, and everything else the server holds is closed, but the one the sandbox
  // still needs (closed at exec).
  const int socketCopy = ::fcntl(start.programsSocket, F_DUPFD_CLOEXEC, 10);
  if (socketCopy < 0 || start.nothing < 0) ::_exit(127);
  const int output = start.log >= 0 ? start.log : start.nothing;
  ::dup2(start.nothing, STDIN_FILENO);
  ::dup2(output, STDOUT_FILENO);
  ::dup2(output, STDERR_FILENO);
  ::dup2(socketCopy, kChildSocketFd);
  const int kept = start.sandbox ? start.sandbox->keptDescriptor() : -1;
  if (kept > kChildSocketFd) {
    ::syscall(SYS_close_range, kChildSocketFd + 1, kept - 1, 0);
    ::syscall(SYS_close_range, kept + 1, ~0U, 0);
  } else {
    ::syscall(SYS_close_range, kChildSocketFd + 1, ~0U, 0);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (start.sandbox) prepareGameChild(*start.sandbox);
  ::execve(start.path, start.argv, start.envp);
  ::_exit(127);
}

// The child's stack. One serves every start: the server has one thread, and it waits while a
// child runs on it.
alignas(64) char childStack[256 * 1024];

}  // namespace

std::vector<std::string> gameEnvironment(const std::vector<std::string>& settings, int socketFd) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("ISKARN_")) continue;
    out.emplace_back(text);
  }
  for (const std::string& setting : settings) out.push_back(setting);
  out.push_back("ISKARN_CONSOLE=window");
  out.push_back(std::string(console::window::kSocketVariable) + "=" + std::to_string(socketFd));
  return out;
}

GameProcess::~GameProcess() { kill(); }

bool GameProcess::start(const ProgramLaunch& launch, Listener listener, std::string& error) {
  int fds[2];
  // Only the server's end is non-blocking: the programs' sends wait for room, as they expect.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    error = std::string("cannot make the programs' socket: ") + std::strerror(errno);
    return false;
  }
  const int log = ::open(launch.errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Everything the child needs is made before it starts: in it, only system calls.
  std::vector<std::string> environment = launch.environment;
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = launch.program.string();
  char* argv[] = {path.data(), nullptr};
  ChildStart start;
  start.programsSocket = fds[1];
  start.log = log;
  start.nothing = nothing;
  start.parent = ::getpid();
  start.path = path.c_str();
  start.argv = argv;
  start.envp = envp.data();
  start.sandbox = launch.sandbox;

  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &before);
  const pid_t child =
      ::clone(childMain, childStack + sizeof childStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int cloneError = errno;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (child < 0) {
    error = std::string("cannot start a game: ") + std::strerror(cloneError);
    for (int fd : {fds[0], fds[1], log, nothing}) {
      if (fd >= 0) ::close(fd);
    }
    return false;
  }
  ::close(fds[1]);
  if (log >= 0) ::close(log);
  if (nothing >= 0) ::close(nothing);
  child_ = child;
  listener_ = std::move(listener);
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  socket_.assign(fds[0]);
  awaitDatagrams();
  return true;
}

void GameProcess::awaitDatagrams() {
  socket_.async_wait(asio::posix::stream_descriptor::wait_read,
                     [this](const boost::system::error_code& error) {
                       if (error) return;  // cancelled: the game is going
                       readDatagrams();
                     });
}

void GameProcess::readDatagrams() {
  std::array<uint8_t, console::window::kMaxMessageBytes + 1> buffer;
  // A bounded number of datagrams at a time, so that one game that floods never starves the
  // others of the event loop.
  for (int taken = 0; taken < 64; ++taken) {
    iovec part{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(socket_.native_handle(), &header, MSG_DONTWAIT);
    if (n == 0) {
      closed_ = true;
      listener_.closed("");
      return;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      // The last program ended with keys it never read: the kernel reports the reset once,
      // ahead of what the program sent before it ended, which is read all the same.
      if (errno == ECONNRESET && !reset_) {
        reset_ = true;
        continue;
      }
      closed_ = true;
      listener_.closed(errno == ECONNRESET ? "" : std::strerror(errno));
      return;
    }
    if (header.msg_flags & MSG_TRUNC) {
      closed_ = true;
      listener_.closed("a program sent a datagram longer than any message");
      return;
    }
    listener_.datagram(buffer.data(), static_cast<size_t>(n));
    if (closed_) return;  // the listener ended the game
  }
  awaitDatagrams();
}

bool GameProcess::send(const std::vector<uint8_t>& bytes) {
  if (!socket_.is_open()) return false;
  for (;;) {
    const ssize_t n =
        ::send(socket_.native_handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return true;
    if (errno != EINTR) return false;
  }
}

void GameProcess::kill() {
  closed_ = true;
  if (socket_.is_open()) {
    boost::system::error_code ignored;
    socket_.cancel(ignored);
    socket_.close(ignored);
  }
  if (child_ > 0) ::kill(-child_, SIGKILL);
}

double GameProcess::cpuSeconds() const {
  if (child_ <= 0) return 0;
  std::ifstream stat("/proc/" + std::to_string(child_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command's name (which may hold blanks) in parentheses.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long user = 0;
  unsigned long long system = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::stoull(field);
    if (index == 15) {
      system = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace server
