// The process tree of one game: the first program started (a child that shares the server's
// memory until its exec, as vfork's) in a session and process group of its own, with the
// programs' end of an AF_UNIX SOCK_SEQPACKET socket pair as its only inherited descriptor besides
// standard input (/dev/null) and output (its log); it hands over by exec and keeps the socket, so
// the socket reads as closed when the last program has ended. The server's end is read without
// blocking on the event loop, one datagram a message. The children die with the server
// (PR_SET_PDEATHSIG), so that no game outlives a killed server and races its own resumption.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "server/beast.h"
#include "server/game_sandbox.h"

namespace server {

struct ProgramLaunch {
  std::filesystem::path program;
  std::vector<std::string> environment;  // NAME=value, complete
  std::filesystem::path errorLog;        // the programs' standard output and error
  const GameSandbox* sandbox = nullptr;  // entered in the child; none when null
};

// The environment a game's programs run in: the server's own without any ISKARN_ setting, then
// `settings` (NAME=value) and the window console on descriptor `socketFd`.
std::vector<std::string> gameEnvironment(const std::vector<std::string>& settings, int socketFd);

class GameProcess {
 public:
  // Each datagram the programs send, and once the end of the socket (with what went wrong, or
  // "" when the programs closed it).
  struct Listener {
    std::function<void(const uint8_t* data, size_t size)> datagram;
    std::function<void(const std::string& reason)> closed;
  };

  explicit GameProcess(asio::io_context& io) : socket_(io) {}
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  bool start(const ProgramLaunch& launch, Listener listener, std::string& error);
  // Sends without waiting; false when the programs' socket cannot take it now.
  bool send(const std::vector<uint8_t>& bytes);
  // Ends every process of the game's group at once.
  void kill();
  pid_t pid() const { return child_; }
  // The processor time the running program has used, in seconds (0 when it cannot be read).
  double cpuSeconds() const;

 private:
  void awaitDatagrams();
  void readDatagrams();

  asio::posix::stream_descriptor socket_;
  pid_t child_ = -1;
  Listener listener_;
  bool reset_ = false;
  bool closed_ = false;
};

}  // namespace server
