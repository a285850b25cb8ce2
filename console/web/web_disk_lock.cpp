// The disk lock in the browser: the page's lock between tabs (the Web Locks API, or the page's
// own where the browser has none). The one lock of the game disk guards the chronicle: when the
// host grants it, the page has copied the latest stored chronicle into the instance's disk; when
// it is let go, the page stores the instance's chronicle durably (one IndexedDB transaction)
// before it releases the lock to another tab. A save that waits for another tab says so after
// kNoticeMillis, and the break key ends the wait (and the program) with nothing written, as the
// native lock does; a lock the page cannot give leaves the save unheld, as a lock file that
// cannot be made does natively.
#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/keyboard.h"
#include "console/files/disk_lock.h"
#include "console/web/host_imports.h"

namespace console {
namespace {

constexpr int kHeld = 0;
constexpr int kStillWaiting = 1;
constexpr int kLookMillis = 200;  // how often a waiting save looks at the keys

}  // namespace

DiskLock::DiskLock(std::string_view, std::function<void()> stillWaiting) {
  int state = iskarn_host_lock_chronicle(kNoticeMillis);
  if (state == kStillWaiting) {
    if (stillWaiting) stillWaiting();
    takeBreakRequest();
    Backend& console = backend();
    for (;;) {
      idleUntil(console.nowMicros(), false);  // the notice on the screen
      state = iskarn_host_lock_chronicle(kLookMillis);
      if (state != kStillWaiting) break;
      console.collectArrivals(typeAhead());
      if (takeBreakRequest()) {
        iskarn_host_give_up_chronicle_lock();
        endOnBreak();
      }
    }
  }
  handle_ = state == kHeld ? 1 : -1;
}

DiskLock::~DiskLock() {
  if (handle_ >= 0) iskarn_host_unlock_chronicle();
}

}  // namespace console
