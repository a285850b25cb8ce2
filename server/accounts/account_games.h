// Which games in progress each account has, so that an account runs no more than its limit at
// once, and which of them their players keep from watchers (as their account said when the game
// began). The server adds a game as a logged-in player starts it and takes it away as it ends.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace server::accounts {

class AccountGames {
 public:
  explicit AccountGames(int perAccount) : perAccount_(perAccount) {}

  // Whether `account` may start another game now.
  bool mayStart(int64_t account) const { return running(account) < perAccount_; }
  void started(int64_t account, const std::string& game, bool watchable = true);
  // The end of a game; one that no account started is ignored.
  void ended(const std::string& game);
  int running(int64_t account) const;
  // Whether the game's player keeps it from watchers and from the lobby.
  bool unwatchable(const std::string& game) const { return unwatchable_.contains(game); }
  int perAccount() const { return perAccount_; }

 private:
  int perAccount_;
  std::map<std::string, int64_t> accountOfGame_;
  std::map<int64_t, int> running_;
  std::set<std::string> unwatchable_;
};

}  // namespace server::accounts
