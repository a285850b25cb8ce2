#include "server/sandbox/uid_pool.h"

#include <stdexcept>

namespace server::sandbox {

UidPool::UidPool(uid_t first, unsigned count) : first_(first), lent_(count, false) {
  if (first == 0) throw std::invalid_argument("a game's user id pool must not hold root");
  if (count > 0 && static_cast<uid_t>(first + count - 1) < first) {
    throw std::invalid_argument("a game's user id pool runs past the last id");
  }
}

std::optional<uid_t> UidPool::take() {
  std::lock_guard lock(mutex_);
  const unsigned size = static_cast<unsigned>(lent_.size());
  // Round the range from where the last search stopped, so a freed id waits its turn: files or
  // a late signal meant for its previous game are the less likely to meet the next one.
  for (unsigned step = 0; step < size; ++step) {
    const unsigned index = (next_ + step) % size;
    if (!lent_[index]) {
      lent_[index] = true;
      ++lentCount_;
      next_ = (index + 1) % size;
      return first_ + index;
    }
  }
  return std::nullopt;
}

void UidPool::giveBack(uid_t uid) {
  std::lock_guard lock(mutex_);
  if (uid < first_ || uid - first_ >= lent_.size() || !lent_[uid - first_]) return;
  lent_[uid - first_] = false;
  --lentCount_;
}

unsigned UidPool::available() const {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(lent_.size()) - lentCount_;
}

}  // namespace server::sandbox
