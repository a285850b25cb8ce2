// The host's side of the programs: the socket pair, the launcher started with the programs' end of
// it inherited (ISKARN_CONSOLE=window, ISKARN_WINDOW_FD), a reader thread that passes on what the
// programs send, and the end of the last program. The host's end is never inherited, so the
// socket reads as closed exactly when the last program has ended (or closed it).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>

#include "console/window/window_protocol.h"

namespace window_host {

// Reads the programs' messages from `socket` until the programs' end, handing each to `message`
// in order. Returns the empty reason when the programs closed the socket, else what went wrong
// (the socket is then shut down). A program that ends with keys it never read resets the socket,
// and the kernel reports that reset before the messages still queued: they are read all the same,
// so that the last screen a program sent is never lost.
std::string readProgramMessages(
    int socket, const std::function<void(console::window::ProgramMessage)>& message);

class ProgramLink {
 public:
  // Called on the reader thread: each message in order, then once `ended` (empty reason when the
  // programs closed the socket, else what went wrong).
  struct Listener {
    std::function<void(console::window::ProgramMessage)> message;
    std::function<void(const std::string& reason)> ended;
  };

  ~ProgramLink();

  // Starts `program` and the reader; false with `error` set when it cannot.
  bool start(const std::string& program, Listener listener, std::string& error);
  // Sends without waiting; a message the programs' full socket cannot take is dropped (false).
  bool send(const console::window::HostMessage& message);
  // Closes the socket for both directions: the running program sees its window gone.
  void hangUp();
  // Waits for the reader and the program, which hangUp gives `graceMs` to end before SIGHUP (and
  // as long again before SIGKILL). The status to exit with: the program's exit status, or 128 plus
  // the signal that ended it.
  int waitForEnd(int graceMs);

 private:
  void readLoop(Listener listener);

  int socket_ = -1;
  pid_t child_ = -1;
  std::thread reader_;
};

}  // namespace window_host
