// The disk lock in the browser: the page's lock between tabs (the Web Locks API). The one lock of
// the game disk guards the chronicle: when the host grants it, the page has copied the latest
// stored chronicle into the instance's disk; when it is let go, the page stores the instance's
// chronicle durably (one IndexedDB transaction) before it releases the lock to another tab.
// Waiting for another tab is the page's: it holds its lock only for the moment of its own save.
#include "console/files/disk_lock.h"
#include "console/web/host_imports.h"

namespace console {

DiskLock::DiskLock(std::string_view, std::function<void()>) {
  iskarn_host_lock_chronicle();
  handle_ = 1;
}

DiskLock::~DiskLock() {
  if (handle_ >= 0) iskarn_host_unlock_chronicle();
}

}  // namespace console
