// The user ids games run under: a range from the server's settings, each lent to one live game at
// a time and given back when its processes have all ended. When every id is out, no game starts
// (the caller tells the player the server is full) rather than two games sharing an id, which
// would let them signal, trace and read each other and share one process limit.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <vector>

namespace server::sandbox {

class UidPool {
 public:
  // The ids first .. first + count - 1, each used as both user and group id. The range must not
  // hold 0 nor any id of a real account (the server's settings choose one above them all).
  UidPool(uid_t first, unsigned count);

  // A free id, or nullopt when all are lent. Thread-safe.
  std::optional<uid_t> take();
  // Gives back an id from take(); only once all the game's processes have ended (a process left
  // behind would share the id with the next game). Ids not lent are ignored.
  void giveBack(uid_t uid);

  unsigned available() const;

 private:
  uid_t first_;
  std::vector<bool> lent_;
  unsigned next_ = 0;  // where the search for a free id starts: ids are reused last
  unsigned lentCount_ = 0;
  mutable std::mutex mutex_;
};

}  // namespace server::sandbox
