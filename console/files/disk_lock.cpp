// The disk lock on POSIX: flock(2) on a lock file beside the files it guards. A lock held by
// another program is waited for by a helper thread blocked in flock, while the program sleeps on
// the keyboard and looks at the helper a few times a second, so the break key is still heard and
// nothing spins.
#include "console/files/disk_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/keyboard.h"
#include "console/files/files.h"

namespace console {
namespace {

constexpr int64_t kLookMicros = 200'000;  // how often the waiting program looks at the helper

// What the helper thread shares with the program. It outlives a wait the program gives up (on
// the break key), since the helper stays blocked in flock until the other program lets go.
struct LockWaiter {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

bool lockRetrying(int fd, int operation) {
  int result = 0;
  while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

// Starts a thread that blocks in flock on its own descriptor of the lock file (one open file, so
// the lock it gets is the program's) and closes that descriptor once it returns. Signals stay
// with the program's own thread.
std::shared_ptr<LockWaiter> startWaiter(int fd) {
  auto waiter = std::make_shared<LockWaiter>();
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    waiter->done = true;  // unlockable here: go on unheld, as with a lock file that cannot be made
    return waiter;
  }
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread([waiter, own] {
    lockRetrying(own, LOCK_EX);
    ::close(own);
    const std::lock_guard<std::mutex> hold(waiter->mutex);
    waiter->done = true;
    waiter->finished.notify_all();
  }).detach();
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return waiter;
}

bool isDone(LockWaiter& waiter) {
  const std::lock_guard<std::mutex> hold(waiter.mutex);
  return waiter.done;
}

}  // namespace

DiskLock::DiskLock(std::string_view name, std::function<void()> stillWaiting) {
  const std::filesystem::path path = dataPath(name);
  handle_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (handle_ < 0 && errno != ELOOP)
    handle_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (handle_ < 0 && errno == ELOOP) {
    fatalError("Disk Media Error", "locking " + std::string(name) + ": " + path.string() +
                                       " is a symbolic link, which the game does not follow");
  }
  if (handle_ < 0 || lockRetrying(handle_, LOCK_EX | LOCK_NB) || errno != EWOULDBLOCK) return;

  const std::shared_ptr<LockWaiter> waiter = startWaiter(handle_);
  {
    std::unique_lock<std::mutex> hold(waiter->mutex);
    if (waiter->finished.wait_for(hold, std::chrono::milliseconds(kNoticeMillis),
                                  [&] { return waiter->done; })) {
      return;
    }
  }
  if (stillWaiting) stillWaiting();
  Backend& console = backend();
  if (console.usesVirtualTime()) {
    // A scripted player acts only on key polls: the wait is the other program's, in real time.
    std::unique_lock<std::mutex> hold(waiter->mutex);
    waiter->finished.wait(hold, [&] { return waiter->done; });
    return;
  }
  takeBreakRequest();
  while (!isDone(*waiter)) {
    idleUntil(console.nowMicros() + kLookMicros, true);
    console.collectArrivals(typeAhead());
    if (takeBreakRequest()) {
      ::close(handle_);
      handle_ = -1;
      endOnBreak();
    }
  }
}

DiskLock::~DiskLock() {
  if (handle_ >= 0) ::close(handle_);
}

}  // namespace console
