// One game in progress: its process tree, the shadow of its screen (every present applied, so a
// client that joins is first sent the whole screen, then the same messages as everyone else),
// its player (one at a time: a second connection takes the game over, and the first is told),
// its watchers, and the grace period while its player is away, when its clock is held. A game
// whose programs misbehave (flood the socket, spin, die) is ended alone, its player told. A
// resumed game shows nothing until its programs have replayed to the screen the recording left
// them on: its player and watchers are sent their first screen then.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/window/window_protocol.h"
#include "server/beast.h"
#include "server/game_client.h"
#include "server/game_process.h"
#include "server/game_store.h"
#include "server/json_text.h"
#include "server/rate_limit.h"
#include "server/server_settings.h"
#include "server/timing_log.h"
#include "server/watchable.h"

namespace server {

class ChildReaper;

class Game : public Watchable, public std::enable_shared_from_this<Game> {
 public:
  struct Hooks {
    std::function<void(Game&)> ended;  // the game is over; it is out of the table after this
    // Each frame sent to the game's clients, as they are sent it (for watchers elsewhere).
    std::function<void(Game&, const std::shared_ptr<const std::string>&)> frame;
    // Its programs have all ended (after start); called even when the game is gone by then.
    std::function<void(const GameFiles&)> processesGone;
  };

  Game(asio::io_context& io, ChildReaper& reaper, GameFiles files, const Limits& limits,
       Hooks hooks);
  ~Game();

  // Starts the programs; `processesGone`, then the hook of that name, are called once they have
  // all ended, whether or not the game is still there.
  bool start(const ProgramLaunch& launch, std::function<void()> processesGone, std::string& error);
  // Whether start was called (whatever came of it).
  bool launched() const { return launched_; }
  bool over() const { return over_; }
  // The game is to be resumed: its clients are shown nothing until resumeFrom says from when.
  void holdScreen() { screenShown_ = false; }
  // Whether the clients are shown the game's screen (a resumed game's once it is live).
  bool screenShown() const { return screenShown_; }
  // Before start: the game is resumed from a recording that holds the marks of `programs`
  // programs. Their replays show no screen but a hand-over's; the screen the game goes on from is
  // the first that the last of them (the one that goes live) shows.
  void resumeFrom(size_t programs);
  const std::string& id() const { return files_.id; }
  const GameFiles& files() const { return files_; }

  // The player: the whole screen first; a player before it is told it was taken over.
  void attachPlayer(const std::shared_ptr<GameClient>& player);
  // A resumed game waits for its player as if it had just left: the grace period begins.
  void awaitPlayer();
  // The player's connection went: the grace period begins.
  void playerLeft(const GameClient* player);
  bool hasPlayer(const GameClient* player) const;
  // `timing`, when timings are kept, is stamped as the key goes to the programs and its present
  // comes back.
  void key(const console::window::KeyPress& key, std::shared_ptr<KeyTiming> timing = nullptr);
  // `timing`, unless a present is awaited already, is stamped with the next present's time.
  void timeNextPresent(std::shared_ptr<KeyTiming> timing);

  void addWatcher(const std::shared_ptr<GameClient>& watcher) override;
  void removeWatcher(const GameClient* watcher) override;
  std::shared_ptr<const std::string> wholeScreen() const override;
  LobbyLine lobbyLine(Clock::time_point now) const;

  // Ends the game: the programs are stopped, the clients told and closed.
  void end(const std::string& why);
  // The server stops: the programs are stopped, but the game stays to be resumed.
  void suspend();
  // The game goes on elsewhere (another instance took it): the programs are stopped, the
  // clients sent `event` and closed, and the game's files left to the instance that has it.
  void moveAway(const std::string& event);

 private:
  void datagram(const uint8_t* data, size_t size);
  void socketClosed(const std::string& reason);
  void childEnded();
  void finish();
  void startGrace();
  void holdClock(bool held);
  void checkBehaviour();
  void send(const console::window::HostMessage& message);
  // The screen the clients see is the game's own from now on: each is sent it whole.
  void showScreen();
  // Marks the game over, cancels its timers and kills its programs; false if it already was.
  bool stopPrograms();

  asio::io_context& io_;
  ChildReaper& reaper_;
  GameFiles files_;
  const Limits& limits_;
  Hooks hooks_;
  GameProcess process_;
  console::window::ProgramMessageReader reader_;
  console::window::Cells cells_{};
  uint8_t cursorRow_ = 1;
  uint8_t cursorCol_ = 1;
  bool cursorShown_ = false;
  std::string program_;
  std::string character_;

  std::shared_ptr<GameClient> player_;
  std::vector<std::shared_ptr<GameClient>> watchers_;
  asio::steady_timer grace_;
  asio::steady_timer behaviour_;
  asio::steady_timer lateEnd_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point lastKey_ = Clock::now();
  size_t keys_ = 0;
  TokenBucket output_;
  double cpuAtWindow_ = 0;
  std::shared_ptr<KeyTiming> keyTiming_;  // the key whose present is awaited

  bool launched_ = false;
  // A game shown from its first present on, or, resumed, from the present after this many
  // programs' hellos.
  size_t hellosToScreen_ = 0;
  size_t hellos_ = 0;
  bool screenShown_ = true;
  bool clockHeld_ = false;
  bool socketClosed_ = false;
  bool childEnded_ = false;
  int exitStatus_ = 0;
  std::string endReason_;  // "" while it goes on
  bool over_ = false;
};

}  // namespace server
