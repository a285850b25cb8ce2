/*
 * Keeps this instance's claims on games in step with the `games` table. Each operation hands
 * database_.run() a closure that works on copies of the members, and a second closure takes the
 * result and updates held_, the local record of when each lease ends. start() takes back the
 * instance's own rows and then sets two repeating timers, one to renew leases and one to scan for
 * expired ones; a third, the fence, follows the earliest end in held_. Rows carry wall-clock
 * seconds, which instances can compare, while held_ uses the steady clock, which no clock change
 * can move.
 */
#include "server/instances/game_leases.h"

#include <algorithm>
#include <ctime>

#include "server/server_log.h"

namespace server::instances {
namespace {

using store::Database;
using store::Value;

int64_t wallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// The holder stops its games this long before its lease runs out unrenewed, so that it is gone
// before the lease's end lets another instance claim them (whole seconds on a common clock).
constexpr auto kFenceMargin = std::chrono::seconds(1);

}  // namespace

GameLeases::GameLeases(asio::io_context& io, store::DatabaseWorkers& database, std::string instance,
                       std::chrono::seconds lease, Hooks hooks)
    : database_(database),
      instance_(std::move(instance)),
      lease_(lease),
      hooks_(std::move(hooks)),
      renewal_(io),
      scanTimer_(io),
      fenceTimer_(io) {}

// With a lease of 30 taken at 100.9 the row says 130, and since claims need lease_until < now,
// another instance can win it from 131 on. The holder counts from 100.9 to 130.9 and its fence
// acts at 129.9. This relies on the instances' clocks agreeing.
int64_t GameLeases::leaseEnd() const { return wallSeconds() + lease_.count(); }

void GameLeases::start() {
  // Taken before the work is queued: however long the database needs, the local end is counted
  // from the request and not from the answer. Counting from the answer could outlast the row's
  // lease.
  const auto began = std::chrono::steady_clock::now();
  const int64_t until = leaseEnd();
  database_.run<std::vector<Game>>(
      [instance = instance_, until](Database& db) {
        std::vector<Game> own;
        // The update and the read share one transaction, so the games handed back are the ones
        // whose leases were just extended.
        db.transaction([&] {
          db.execute("UPDATE games SET lease_until = $1 WHERE instance = $2",
                     {Value(until), Value(instance)});
          for (const store::Row& row :
               db.query("SELECT id, token_hash FROM games WHERE instance = $1", {instance})) {
            own.push_back({row.text(0), row.text(1)});
          }
          return true;
        });
        return own;
      },
      [this, began](std::optional<std::vector<Game>> own, std::string error) {
        // Set whether or not the database answered, and before the waiting callbacks run: one that
        // calls afterTakeBack() again is then served at once. The list is moved out first, so
        // nothing is added to it while it is walked.
        takenBack_ = true;
        std::vector<std::function<void()>> waiting = std::move(afterTakeBack_);
        if (!stopped_) {
          if (!own) {
            logLine("leases: cannot take this instance's games back: " + error);
          } else {
            // Held before the hook is told: a game the hook gives back with dropped() is then
            // erased from held_. The other way round, the hold would outlive the row.
            for (const Game& game : *own) hold(game.id, began + lease_);
            if (!own->empty()) hooks_.claimed(*own);
          }
          scheduleRenewal();
          scheduleScan();
        }
        for (const std::function<void()>& then : waiting) then();
      });
}

void GameLeases::afterTakeBack(std::function<void()> then) {
  if (takenBack_) return then();
  afterTakeBack_.push_back(std::move(then));
}

void GameLeases::stop() {
  // Cancelling does not reach a handler already queued with success, nor a database result on its
  // way; those look at this flag.
  stopped_ = true;
  renewal_.cancel();
  scanTimer_.cancel();
  fenceTimer_.cancel();
}

void GameLeases::scheduleRenewal() {
  // A lease of 30 is renewed every 10 seconds, so one failed renewal leaves another try before the
  // fence at 29. The division is in whole seconds: 10 gives 3.
  renewal_.expires_after(lease_ / 3);
  renewal_.async_wait([this](const boost::system::error_code& error) {
    if (!error && !stopped_) renew();
  });
}

void GameLeases::scheduleScan() {
  // A lease of 30 scans every 6 seconds; one of 4 would give 0, a timer that never rests, and is
  // raised to 1.
  scanTimer_.expires_after(std::max<std::chrono::seconds>(std::chrono::seconds(1), lease_ / 5));
  scanTimer_.async_wait([this](const boost::system::error_code& error) {
    if (!error && !stopped_) scan();
  });
}

void GameLeases::hold(const std::string& id, std::chrono::steady_clock::time_point end) {
  auto& held = held_[id];
  // A new id starts at the clock's epoch, so `end` wins. For a known id the later end stays, as
  // results may arrive in another order than their requests.
  held = std::max(held, end);
  armFence();
}

void GameLeases::armFence() {
  if (held_.empty() || stopped_) {
    fenceTimer_.cancel();
    return;
  }
  auto earliest = held_.begin()->second;
  for (const auto& [id, end] : held_) earliest = std::min(earliest, end);
  // One timer serves all the games, set for the earliest end. Setting it cancels the wait before
  // it, whose handler sees the error and returns, so one wait at most is live. A time already past
  // fires at once.
  fenceTimer_.expires_at(earliest - kFenceMargin);
  fence();
}

void GameLeases::fence() {
  fenceTimer_.async_wait([this](const boost::system::error_code& error) {
    if (error || stopped_) return;
    const auto now = std::chrono::steady_clock::now();
    // Collected first, since erasing from held_ inside the loop over it would invalidate the
    // iterator. It also means the hook may call ended() without disturbing a walk over the map.
    std::vector<std::string> lapsing;
    for (const auto& [id, end] : held_) {
      if (end - kFenceMargin <= now) lapsing.push_back(id);
    }
    for (const std::string& id : lapsing) {
      held_.erase(id);
      // The row still names this instance, and the blanket update in renew() would extend it; this
      // entry makes the next renewal set it to 0 instead.
      released_.insert(id);
      logLine("game " + id + ": its lease could not be renewed in time; it stops here");
      hooks_.lost(id, "");
    }
    armFence();
  });
}

void GameLeases::renew() {
  // The next round is set before anything can return, so a skipped or failed renewal does not end
  // the cycle.
  scheduleRenewal();
  // A slow database may still be at the last renewal when the timer fires again; a second one
  // would only queue behind it.
  if (renewing_) return;
  renewing_ = true;
  const auto began = std::chrono::steady_clock::now();
  const int64_t until = leaseEnd();
  using Lost = std::vector<std::pair<std::string, std::string>>;
  database_.run<Lost>(
      [instance = instance_, until, held = heldIds(), released = released_](Database& db) {
        db.transaction([&] {
          for (const std::string& id : released) {
            db.execute("UPDATE games SET lease_until = 0 WHERE id = $1 AND instance = $2",
                       {Value(id), Value(instance)});
          }
          // `lease_until > 0` passes over the rows just set to 0, and those an earlier renewal
          // gave up that nobody has claimed yet. Without it they would be leased again with no
          // game running.
          db.execute("UPDATE games SET lease_until = $1 WHERE instance = $2 AND lease_until > 0",
                     {Value(until), Value(instance)});
          return true;
        });
        std::set<std::string> rows;
        for (const store::Row& row :
             db.query("SELECT id FROM games WHERE instance = $1", {instance})) {
          rows.insert(row.text(0));
        }
        Lost lost;
        // A held id without a row under this instance's name was claimed elsewhere or deleted. The
        // second query tells which: an empty holder means the row is gone.
        for (const std::string& id : held) {
          if (rows.count(id)) continue;
          const std::vector<store::Row> holder =
              db.query("SELECT instance FROM games WHERE id = $1", {id});
          lost.emplace_back(id, holder.empty() ? "" : holder[0].text(0));
        }
        return lost;
      },
      [this, began, renewed = heldIds(), released = released_](std::optional<Lost> lost,
                                                               std::string error) {
        // Cleared before the returns below; left set, it would block every later renewal.
        renewing_ = false;
        if (stopped_) return;
        if (!lost) {
          logLine("leases: cannot renew: " + error);
          return;  // the fence stops the games if this goes on
        }
        // Takes out the ids that were sent, not the whole set: games the fence stopped meanwhile
        // wait for the next renewal.
        for (const std::string& id : released) released_.erase(id);
        for (const auto& [id, holder] : *lost) {
          if (!held_.erase(id)) continue;  // ended meanwhile
          logLine("game " + id + " is held by " + (holder.empty() ? "no instance" : holder) +
                  " now: it stops here");
          hooks_.lost(id, holder);
        }
        // The games held when the renewal began had their rows renewed with it.
        for (const std::string& id : renewed) {
          // Lost games are erased by now, and so are those that ended or were fenced during the
          // renewal. They are looked up rather than inserted, so none of them comes back.
          if (auto found = held_.find(id); found != held_.end()) {
            found->second = std::max(found->second, began + lease_);
          }
        }
        armFence();
      });
}

std::set<std::string> GameLeases::heldIds() const {
  std::set<std::string> ids;
  for (const auto& [id, end] : held_) ids.insert(id);
  return ids;
}

void GameLeases::scan() {
  scheduleScan();
  const size_t room = hooks_.room();
  // With no room nothing is claimed, which leaves the expired rows to instances that have some.
  if (scanning_ || room == 0) return;
  scanning_ = true;
  const int64_t now = wallSeconds();
  const int64_t until = leaseEnd();
  const auto began = std::chrono::steady_clock::now();
  database_.run<std::vector<Game>>(
      [instance = instance_, now, until, room](Database& db) {
        std::vector<Game> won;
        // The longest expired come first, at most `room` of them, so a scan does not claim more
        // than can be run here.
        const std::vector<store::Row> expired = db.query(
            "SELECT id, token_hash FROM games WHERE lease_until < $1 ORDER BY lease_until LIMIT $2",
            {Value(now), Value(static_cast<int64_t>(room))});
        for (const store::Row& row : expired) {
          // The row decides: of the instances that saw it expired, one alone changes it.
          if (db.execute("UPDATE games SET instance = $1, lease_until = $2 "
                         "WHERE id = $3 AND lease_until < $4",
                         {Value(instance), Value(until), Value(row.text(0)), Value(now)}) == 1) {
            won.push_back({row.text(0), row.text(1)});
          }
        }
        return won;
      },
      [this, began](std::optional<std::vector<Game>> won, std::string error) {
        scanning_ = false;
        if (stopped_) return;
        if (!won) {
          logLine("leases: cannot look for games to take: " + error);
          return;
        }
        for (const Game& game : *won) hold(game.id, began + lease_);
        if (!won->empty()) hooks_.claimed(*won);
      });
}

void GameLeases::added(const std::string& id, const std::string& digest, int64_t account) {
  const int64_t now = wallSeconds();
  const auto began = std::chrono::steady_clock::now();
  database_.run<bool>(
      [id, digest, account, instance = instance_, now, until = leaseEnd()](Database& db) {
        // The game already runs while its row is being written. Account 0 is stored as null, no
        // account.
        db.execute(
            "INSERT INTO games (id, account_id, token_hash, instance, lease_until, started) "
            "VALUES ($1, $2, $3, $4, $5, $6)",
            {Value(id), account ? Value(account) : Value(nullptr), Value(digest), Value(instance),
             Value(until), Value(now)});
        return true;
      },
      [this, id, began](std::optional<bool> done, std::string error) {
        // Without a hold the fence does not know the game, so it plays on here without a lease.
        if (!done) {
          logLine("leases: game " + id + " has no row (" + error +
                  "); no other instance can take it");
          return;
        }
        // The game may have ended while the insert was queued. The delete from that time may have
        // found no row yet, so ended() runs again now that there is one.
        const std::vector<std::string> local = hooks_.localGames();
        if (std::find(local.begin(), local.end(), id) == local.end()) {
          ended(id);  // it ended before its row was written
        } else {
          hold(id, began + lease_);
        }
      });
}

void GameLeases::ended(const std::string& id) {
  // Erased at once, so that a renewal under way neither reports the game lost nor extends it. The
  // delete names the instance, which keeps a row that another has claimed since.
  held_.erase(id);
  armFence();
  database_.run<bool>(
      [id, instance = instance_](Database& db) {
        db.execute("DELETE FROM games WHERE id = $1 AND instance = $2",
                   {Value(id), Value(instance)});
        return true;
      },
      [id](std::optional<bool> done, std::string error) {
        if (!done) logLine("leases: cannot remove the row of game " + id + ": " + error);
      });
}

void GameLeases::dropped(const std::string& id) { ended(id); }

void GameLeases::find(const std::string& digest,
                      std::function<void(std::optional<Whereabouts>)> done) {
  database_.run<std::optional<Whereabouts>>(
      [digest, now = wallSeconds()](Database& db) -> std::optional<Whereabouts> {
        const std::vector<store::Row> rows =
            db.query("SELECT id, instance, lease_until FROM games WHERE token_hash = $1", {digest});
        if (rows.empty()) return std::nullopt;
        // The same strict comparison as in claim(): a lease that ends this very second has not
        // expired.
        return Whereabouts{rows[0].text(0), rows[0].text(1), rows[0].integer(2) < now};
      },
      [done = std::move(done)](std::optional<std::optional<Whereabouts>> found, std::string error) {
        if (!found) logLine("leases: cannot look a token up: " + error);
        // The outer optional is empty when the database failed, the inner when no row has the
        // digest. The caller gets nullopt for both; the log tells them apart.
        done(found ? *found : std::nullopt);
      });
}

void GameLeases::claim(const std::string& id, std::function<void(std::optional<Game>)> done) {
  const int64_t now = wallSeconds();
  const auto began = std::chrono::steady_clock::now();
  database_.run<std::optional<Game>>(
      [id, instance = instance_, now, until = leaseEnd()](Database& db) -> std::optional<Game> {
        // Say lease_until is 90 and two instances claim at 100 with a lease of 30. The first sets
        // 130; for the second 130 < 100 is false, no row changes, and it gets nullopt.
        if (db.execute("UPDATE games SET instance = $1, lease_until = $2 "
                       "WHERE id = $3 AND lease_until < $4",
                       {Value(instance), Value(until), Value(id), Value(now)}) != 1) {
          return std::nullopt;
        }
        const std::vector<store::Row> rows =
            db.query("SELECT token_hash FROM games WHERE id = $1", {id});
        if (rows.empty()) return std::nullopt;
        return Game{id, rows[0].text(0)};
      },
      [this, began, done = std::move(done)](std::optional<std::optional<Game>> won,
                                            std::string error) {
        if (!won) logLine("leases: cannot claim a game: " + error);
        // The hold stands before the caller hears of it, so the fence covers the game from the
        // start. hooks_.claimed is not called here: the game goes to `done` alone.
        if (won && *won) hold((*won)->id, began + lease_);
        done(won ? *won : std::nullopt);
      });
}

}  // namespace server::instances
