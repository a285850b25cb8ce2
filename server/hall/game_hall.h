// A logged-in player's game as the hall follows it: each write of its disk's chronicle is read
// on the event loop and diffed against the reading before; the records it appended go to the
// database (hall rows, the recording so far, the account's chronicle) in one transaction on the
// database workers, one transaction of the game at a time and in the order written. A record
// whose transaction fails stays to be sent with the next write or at the game's end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/beast.h"
#include "server/game_store.h"
#include "server/hall/chronicle_watch.h"
#include "server/hall/game_player.h"
#include "server/hall/new_records.h"
#include "server/store/database_workers.h"

namespace server::hall {

class GameHall : public std::enable_shared_from_this<GameHall> {
 public:
  // `laidDown`: the chronicle the game's disk was laid down with.
  GameHall(asio::io_context& io, store::DatabaseWorkers& db, GameFiles files, HallPlayer player,
           std::string_view laidDown);
  ~GameHall();
  bool start(std::string& error);
  // Reads the chronicle now; `finish` reads it a last time and stops following the disk (the
  // programs have ended); what is still to be sent is sent.
  void readChronicle();
  void finish();
  const HallPlayer& player() const { return player_; }

 private:
  void sendPending();

  asio::io_context& io_;
  store::DatabaseWorkers& db_;
  GameFiles files_;
  HallPlayer player_;
  ChronicleFollower follower_;
  std::shared_ptr<ChronicleWatch> watch_;
  std::vector<AppendedRecord> pending_;
  bool sending_ = false;
};

}  // namespace server::hall
