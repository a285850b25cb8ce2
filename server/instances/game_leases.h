// Which instance runs each game, through the game's row in `games` (with --db): the instance
// holds a lease on it, renewed for all its games in one statement every third of the lease; a
// game whose lease runs out (its instance stopped, or lost the database) is claimed by whichever
// instance's claim comes first, and resumed there from its recording. An instance whose renewal
// finds a game's row taken stops its copy at once; one that cannot renew stops its games when its
// own lease runs out, before any other instance may claim them: no game runs twice.
// All the database work runs on the store's threads; the hooks run on the event loop.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/beast.h"
#include "server/store/database_workers.h"

namespace server::instances {

class GameLeases {
 public:
  struct Game {
    std::string id;
    std::string digest;  // of the player's token
  };
  struct Hooks {
    // The games of this instance now, by id.
    std::function<std::vector<std::string>()> localGames;
    // How many more games this instance can take.
    std::function<size_t()> room;
    // Games this instance has claimed: each is to be resumed from its recording; the ids that
    // cannot be are to be given back with dropped().
    std::function<void(const std::vector<Game>&)> claimed;
    // Game `id` is no longer this instance's (`holder` runs it now, or "" when no one does, or
    // when the lease could not be renewed): it stops here at once.
    std::function<void(const std::string& id, const std::string& holder)> lost;
  };
  // Where a game is, as its token finds it.
  struct Whereabouts {
    std::string id;
    std::string instance;
    bool expired = false;
  };

  GameLeases(asio::io_context& io, store::DatabaseWorkers& database, std::string instance,
             std::chrono::seconds lease, Hooks hooks);

  // Takes this instance's own games back (those it held before a restart), then renews and looks
  // for expired leases on its timers.
  void start();
  void stop();

  // Calls `then` once this instance's own games have been taken back (at once when they have).
  void afterTakeBack(std::function<void()> then);

  // A new game of this instance (of account `account`, 0 for none: its row tells the hall that
  // the account plays), and a game ended (its row goes).
  void added(const std::string& id, const std::string& digest, int64_t account);
  void ended(const std::string& id);
  // A game claimed that could not be resumed: its row goes, so that no one tries again.
  void dropped(const std::string& id);

  // The game of the token with digest `digest`, wherever it runs; nullopt when none.
  void find(const std::string& digest, std::function<void(std::optional<Whereabouts>)> done);
  // Claims game `id` if its lease has run out; done(true) once this instance holds it.
  void claim(const std::string& id, std::function<void(std::optional<Game>)> done);

  const std::string& instance() const { return instance_; }

 private:
  void renew();
  void scan();
  void scheduleRenewal();
  void scheduleScan();
  // This instance holds `id` until `end` (on the steady clock) unless renewed.
  void hold(const std::string& id, std::chrono::steady_clock::time_point end);
  // The fence: the games whose lease runs out unrenewed stop just before it does.
  void armFence();
  std::set<std::string> heldIds() const;
  void fence();
  int64_t leaseEnd() const;

  store::DatabaseWorkers& database_;
  std::string instance_;
  std::chrono::seconds lease_;
  Hooks hooks_;
  // The games whose row is known to be this instance's, and when each lease runs out.
  std::map<std::string, std::chrono::steady_clock::time_point> held_;
  // Games the fence stopped here whose rows still name this instance: the next renewal lets
  // their leases run out at once, for another instance to claim, instead of renewing them.
  std::set<std::string> released_;
  asio::steady_timer renewal_;
  asio::steady_timer scanTimer_;
  asio::steady_timer fenceTimer_;
  bool renewing_ = false;
  bool scanning_ = false;
  bool stopped_ = false;
  bool takenBack_ = false;
  std::vector<std::function<void()>> afterTakeBack_;
};

}  // namespace server::instances
