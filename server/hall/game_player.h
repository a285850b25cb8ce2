// The account a logged-in player's game belongs to, kept in the game's directory (the file
// "account": the account's id, its name and whether it let others watch, a line each), so that a
// game resumed after a restart still follows that account's chronicle into the hall, counts
// among the account's games and stays as watchable as it began. A game without the file is
// anonymous: it keeps a disk of its own, and its records are in no hall.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/game_store.h"

namespace server::hall {

struct HallPlayer {
  int64_t accountId = 0;
  std::string name;
  // Whether the account let others watch its games when this one began.
  bool watchable = true;
};

bool writeGamePlayer(const GameFiles& files, const HallPlayer& player, std::string& error);
std::optional<HallPlayer> readGamePlayer(const GameFiles& files);

}  // namespace server::hall
