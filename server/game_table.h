// The table of games in progress: each game by its id, found again by its id (to watch it) or by
// its player's token (to play it again), the token being known to the table only as its digest.
// Generic over what a game is, so that it is plain data to its tests.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "server/token.h"

namespace server {

template <typename Game>
class GameTable {
 public:
  explicit GameTable(size_t maxGames) : maxGames_(maxGames) {}

  // Adds a game; false when the id is taken or the table is full.
  bool add(const std::string& id, std::string digestOfToken, std::shared_ptr<Game> game) {
    if (games_.size() >= maxGames_ || games_.count(id)) return false;
    games_.emplace(id, Entry{std::move(digestOfToken), std::move(game)});
    return true;
  }

  std::shared_ptr<Game> find(std::string_view id) const {
    const auto found = games_.find(std::string(id));
    return found == games_.end() ? nullptr : found->second.game;
  }

  // The game whose player holds `token`. Every entry's digest is compared, each in constant
  // time, so the time taken tells nothing of which came close.
  std::shared_ptr<Game> findByToken(std::string_view token) const {
    if (!looksLikeToken(token)) return nullptr;
    const std::string digest = tokenDigest(token);
    std::shared_ptr<Game> match;
    for (const auto& [id, entry] : games_) {
      if (sameInConstantTime(entry.digest, digest)) match = entry.game;
    }
    return match;
  }

  bool remove(std::string_view id) { return games_.erase(std::string(id)) > 0; }
  size_t size() const { return games_.size(); }
  bool full() const { return games_.size() >= maxGames_; }

  // Calls `visit(id, game)` for each game, in the order of their ids.
  template <typename Visit>
  void forEach(Visit visit) const {
    for (const auto& [id, entry] : games_) visit(id, entry.game);
  }

 private:
  struct Entry {
    std::string digest;
    std::shared_ptr<Game> game;
  };
  size_t maxGames_;
  std::map<std::string, Entry, std::less<>> games_;
};

}  // namespace server
