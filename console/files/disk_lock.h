// The lock that keeps two programs on one game disk from rewriting the same file at once: an
// exclusive lock on a lock file of the data directory, held from the constructor to the
// destructor. This file declares the seam; disk_lock.cpp implements it with flock(2), and another
// platform (the browser build, with its own lock between tabs) may link its own implementation of
// this header in its place.
#pragma once

#include <functional>
#include <string_view>

namespace console {

class DiskLock {
 public:
  // How long the lock may be held by another program before `stillWaiting` is told.
  static constexpr int kNoticeMillis = 2000;

  // Blocks until the lock on `name` ("A:NAME.EXT") is held. When another program holds it for
  // longer than kNoticeMillis, `stillWaiting` is called once (to say so on the screen) and the wait
  // goes on without a time limit; the break key then ends the program as a sound wait does, and a
  // hang-up as it always does, with nothing written. A lock file that cannot be made leaves the
  // lock unheld: the write that follows fails and reports why. A lock file that is a symbolic
  // link is a fatal error that names it.
  explicit DiskLock(std::string_view name, std::function<void()> stillWaiting = {});
  ~DiskLock();
  DiskLock(const DiskLock&) = delete;
  DiskLock& operator=(const DiskLock&) = delete;

 private:
  int handle_ = -1;  // the platform's handle of the lock (here the lock file's descriptor)
};

}  // namespace console
