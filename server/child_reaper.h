// Reaps the server's children as they end (SIGCHLD on the event loop) and tells whoever waits for
// one of them how it ended, so that no game leaves a zombie behind.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>

#include "server/beast.h"

namespace server {

class ChildReaper {
 public:
  explicit ChildReaper(asio::io_context& io);
  // `ended(status)` (as waitpid gives it) is called once `pid` has ended.
  void watch(pid_t pid, std::function<void(int status)> ended);
  void forget(pid_t pid) { waiting_.erase(pid); }

 private:
  void await();
  void reap();

  asio::signal_set signals_;
  std::map<pid_t, std::function<void(int)>> waiting_;
};

}  // namespace server
