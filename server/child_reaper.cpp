/*
 * Tells callers when their child processes end. SIGCHLD wakes the loop, reap() collects the ended
 * children, and each one's callback gets its raw wait status.
 */
#include "server/child_reaper.h"

#include <sys/wait.h>

namespace server {

ChildReaper::ChildReaper(asio::io_context& io) : signals_(io, SIGCHLD) { await(); }

void ChildReaper::watch(pid_t pid, std::function<void(int status)> ended) {
  waiting_[pid] = std::move(ended);
  reap();  // it may have ended already
}

void ChildReaper::await() {
  signals_.async_wait([this](const boost::system::error_code& error, int) {
    // The wait was cancelled or failed, so it is not renewed.
    if (error) return;
    reap();
    await();
  });
}

void ChildReaper::reap() {
  // Several ends may arrive as one signal, so it collects until none is left.
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    const auto found = waiting_.find(pid);
    // The status of a child not watched yet is lost here, so watch() must be called before the
    // loop runs again.
    if (found == waiting_.end()) continue;
    // Taken out of the map before the call, so that the callback may call watch() itself.
    std::function<void(int)> ended = std::move(found->second);
    waiting_.erase(found);
    ended(status);
  }
}

}  // namespace server
