/*
 * Keeps three tables in step: the account of each game, each account's count of running games, and
 * the games closed to watchers. A game enters and leaves them together.
 */
#include "server/accounts/account_games.h"

namespace server::accounts {

void AccountGames::started(int64_t account, const std::string& game, bool watchable) {
  // A game already recorded changes nothing, so a repeated start cannot be counted twice.
  if (!accountOfGame_.emplace(game, account).second) return;
  ++running_[account];
  if (!watchable) unwatchable_.insert(game);
}

void AccountGames::ended(const std::string& game) {
  const auto found = accountOfGame_.find(game);
  if (found == accountOfGame_.end()) return;
  const auto count = running_.find(found->second);
  if (count != running_.end() && --count->second <= 0) running_.erase(count);
  accountOfGame_.erase(found);
  unwatchable_.erase(game);
}

int AccountGames::running(int64_t account) const {
  const auto found = running_.find(account);
  return found == running_.end() ? 0 : found->second;
}

}  // namespace server::accounts
