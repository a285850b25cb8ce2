/*
 * Runs a game's programs and stands between them and its clients. Datagrams from the programs are
 * charged to an output budget, parsed, applied to the shadow screen and then passed on to the
 * player and watchers as the bytes that came; keys go the other way. Timers watch for an absent
 * player, heavy CPU use and a child that outlives its socket. Ending, suspending and moving away
 * go through stopPrograms, which lets just the first of them act. Handlers that may outlast the
 * game hold weak pointers, so it must be owned by a shared_ptr before start is called.
 */
#include "server/game.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>

#include "server/child_reaper.h"
#include "server/screen_summary.h"
#include "server/server_log.h"

namespace server {
namespace {

namespace protocol = console::window;

// Takes the raw status of waitpid, not an exit code: on Linux 256 reads "exit status 1" and 9
// reads "signal 9".
std::string statusText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// What the programs are told of the window they are in: a window of the picture's own size, with
// the keyboard.
constexpr protocol::WindowState kServedWindow{720, 400, true};
// How long the programs may take to end once their socket has closed.
constexpr std::chrono::seconds kEndingTime{2};

}  // namespace

// The limits are kept by reference, like the io_context and the reaper, so all three must outlive
// the game.
Game::Game(asio::io_context& io, ChildReaper& reaper, GameFiles files, const Limits& limits,
           Hooks hooks)
    : io_(io),
      reaper_(reaper),
      files_(std::move(files)),
      limits_(limits),
      hooks_(std::move(hooks)),
      process_(io),
      grace_(io),
      behaviour_(io),
      lateEnd_(io),
      output_(limits.programBytesPerSecond, limits.programByteBurst) {}

Game::~Game() = default;

bool Game::start(const ProgramLaunch& launch, std::function<void()> processesGone,
                 std::string& error) {
  launched_ = true;
  GameProcess::Listener listener;
  listener.datagram = [this](const uint8_t* data, size_t size) { datagram(data, size); };
  listener.closed = [this](const std::string& reason) { socketClosed(reason); };
  if (!process_.start(launch, std::move(listener), error)) return false;
  std::weak_ptr<Game> self = weak_from_this();
  // The callback carries its own copy of the files and the hook, since it may run when the game is
  // gone. When process_.start fails nothing is watched, and neither callback is called.
  reaper_.watch(process_.pid(), [self, gone = std::move(processesGone),
                                 goneHook = hooks_.processesGone, files = files_](int status) {
    if (gone) gone();
    if (goneHook) goneHook(files);
    if (std::shared_ptr<Game> game = self.lock()) {
      game->exitStatus_ = status;
      game->childEnded();
    }
  });
  cpuAtWindow_ = process_.cpuSeconds();
  checkBehaviour();
  return true;
}

void Game::datagram(const uint8_t* data, size_t size) {
  if (over_) return;
  // Bytes are charged before they are parsed, so output counts against the budget even while a
  // replay is hidden from the clients.
  if (!output_.take(Clock::now(), static_cast<double>(size))) {
    end("The game was ended: its programs flooded the server with output.");
    return;
  }
  reader_.feed(data, size);
  // Stays false for a datagram of hellos alone, which is answered here; with any other message in
  // it the datagram is passed on whole.
  bool forward = false;
  bool live = false;
  while (std::optional<protocol::ProgramMessage> message = reader_.next()) {
    if (const auto* present = std::get_if<protocol::Present>(&*message)) {
      // After resumeFrom(3), presents that follow the first or second hello just update the
      // shadow; the first present after the third makes the screen live.
      if (!screenShown_ && hellos_ >= hellosToScreen_) live = true;
      protocol::apply(*present, cells_);
      cursorRow_ = present->cursorRow;
      cursorCol_ = present->cursorCol;
      cursorShown_ = present->cursorShown;
      if (keyTiming_ && !keyTiming_->presented) {
        keyTiming_->present = Clock::now();
        keyTiming_->presented = true;
      }
      if (program_ == "ISKARN30") {
        std::string character = characterOnScreen(cells_);
        // A screen that names no character leaves the last one found, so the lobby line keeps it.
        if (!character.empty()) character_ = std::move(character);
      }
      forward = true;
    } else if (const auto* hello = std::get_if<protocol::Hello>(&*message)) {
      ++hellos_;
      program_ = hello->program.empty() ? programAfter(program_) : hello->program;
      send(protocol::Welcome{});
      send(kServedWindow);
      // Each program starts with its clock going: a game without its player holds it at once.
      clockHeld_ = false;
      // holdClock sends nothing when its state is unchanged: without the reset above, a hold sent
      // to the previous program would never be sent to this one.
      if (!player_) holdClock(true);
    } else {
      forward = true;
    }
  }
  if (reader_.failed()) {
    end("The game's programs sent what the server cannot read: " + reader_.error());
    return;
  }
  if (live) {
    // The clients get the whole shadow screen instead of this datagram, whose presents are already
    // applied to it; they have seen nothing before that the raw bytes could build on.
    showScreen();
    return;
  }
  // A replay's sound and hand-over screens are no part of what the clients see.
  if (!forward || !screenShown_) return;
  // One shared copy serves all the clients and the hook; data belongs to the caller's read buffer,
  // which the next datagram overwrites.
  const auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  if (player_) player_->sendFrame(bytes);
  for (const std::shared_ptr<GameClient>& watcher : watchers_) watcher->sendFrame(bytes);
  if (keyTiming_ && keyTiming_->presented) keyTiming_.reset();
  if (hooks_.frame) hooks_.frame(*this, bytes);
}

void Game::send(const protocol::HostMessage& message) { process_.send(protocol::encode(message)); }

void Game::resumeFrom(size_t programs) {
  // At least one hello is awaited, even for a recording with no marks: 0 becomes 1.
  hellosToScreen_ = std::max<size_t>(programs, 1);
  screenShown_ = false;
}

void Game::showScreen() {
  screenShown_ = true;
  const std::shared_ptr<const std::string> screen = wholeScreen();
  if (player_) player_->sendFrame(screen);
  for (const std::shared_ptr<GameClient>& watcher : watchers_) watcher->sendFrame(screen);
  if (hooks_.frame) hooks_.frame(*this, screen);
}

void Game::holdClock(bool held) {
  if (held == clockHeld_) return;
  clockHeld_ = held;
  send(protocol::ClockHold{held});
}

void Game::attachPlayer(const std::shared_ptr<GameClient>& player) {
  if (over_) return;
  // Attaching the same connection again neither tells it that it was taken over nor closes it.
  if (player_ && player_ != player) {
    player_->sendEvent(eventJson("taken-over"));
    player_->closeAfterSending("taken over");
  }
  player_ = player;
  grace_.cancel();
  holdClock(false);
  if (screenShown_) player_->sendFrame(wholeScreen());
}

void Game::playerLeft(const GameClient* player) {
  // A connection that was taken over also leaves later; the comparison keeps that from dropping
  // the new player and starting the grace period.
  if (!player_ || player_.get() != player) return;
  player_.reset();
  if (over_) return;
  holdClock(true);
  startGrace();
}

void Game::awaitPlayer() {
  if (!player_ && !over_) startGrace();
}

bool Game::hasPlayer(const GameClient* player) const { return player_ && player_.get() == player; }

void Game::startGrace() {
  // Setting a new expiry cancels a wait still pending, whose handler then returns on its error, so
  // a restarted grace period counts from now.
  grace_.expires_after(limits_.grace);
  std::weak_ptr<Game> self = weak_from_this();
  grace_.async_wait([self](const boost::system::error_code& error) {
    if (error) return;
    if (std::shared_ptr<Game> game = self.lock()) {
      // Cancelling cannot call back a handler already queued without an error, so a player who
      // returned at the last moment is looked for again here.
      if (!game->player_) game->end("its player did not come back within the grace period");
    }
  });
}

void Game::key(const protocol::KeyPress& key, std::shared_ptr<KeyTiming> timing) {
  // A key pressed before the player was shown the screen is pressed blind: it is dropped.
  if (over_ || !screenShown_) return;
  lastKey_ = Clock::now();
  ++keys_;
  send(key);
  // One key is timed at a time: while a present is awaited, further keys go to the programs but
  // their timing is left unstamped.
  if (timing && !keyTiming_) timing->toPrograms = Clock::now();
  timeNextPresent(std::move(timing));
}

void Game::timeNextPresent(std::shared_ptr<KeyTiming> timing) {
  if (timing && !keyTiming_) keyTiming_ = std::move(timing);
}

void Game::addWatcher(const std::shared_ptr<GameClient>& watcher) {
  if (over_) return;
  watchers_.push_back(watcher);
  if (screenShown_) watcher->sendFrame(wholeScreen());
}

void Game::removeWatcher(const GameClient* watcher) {
  std::erase_if(watchers_, [watcher](const auto& w) { return w.get() == watcher; });
}

std::shared_ptr<const std::string> Game::wholeScreen() const {
  const std::vector<uint8_t> bytes = protocol::encode(protocol::ProgramMessage(
      protocol::wholeScreen(cells_, cursorRow_, cursorCol_, cursorShown_)));
  return std::make_shared<const std::string>(bytes.begin(), bytes.end());
}

LobbyLine Game::lobbyLine(Clock::time_point now) const {
  LobbyLine line;
  line.game = files_.id;
  line.character = character_;
  line.screen = screenOfProgram(program_);
  // Idle time is cut to whole seconds (59.9 gives 59) and counts from the game's construction
  // until the first key.
  line.idleSeconds = std::chrono::duration_cast<std::chrono::seconds>(now - lastKey_).count();
  line.watchers = static_cast<int>(watchers_.size());
  return line;
}

void Game::checkBehaviour() {
  behaviour_.expires_after(limits_.misbehaviourWindow);
  std::weak_ptr<Game> self = weak_from_this();
  behaviour_.async_wait([self](const boost::system::error_code& error) {
    std::shared_ptr<Game> game = self.lock();
    if (error || !game || game->over_) return;
    const double window = static_cast<double>(game->limits_.misbehaviourWindow.count());
    const double cpu = game->process_.cpuSeconds();
    const double used = cpu - game->cpuAtWindow_;
    game->cpuAtWindow_ = cpu;
    // Compares the CPU time of this window alone, as the baseline moves on each time: with a
    // window of 10 and a share of 0.9, more than 9 CPU seconds end the game.
    if (used > window * game->limits_.programCpuShare) {
      game->end("The game was ended: its programs stopped answering (they spun).");
    } else {
      game->checkBehaviour();
    }
  });
}

void Game::socketClosed(const std::string& reason) {
  socketClosed_ = true;
  // The first reason stays, and finish reports it even when the child exits with status 0.
  if (!reason.empty() && endReason_.empty()) endReason_ = reason;
  if (childEnded_) {
    finish();
    return;
  }
  // A program that closed its socket but goes on is ended.
  lateEnd_.expires_after(kEndingTime);
  std::weak_ptr<Game> self = weak_from_this();
  lateEnd_.async_wait([self](const boost::system::error_code& error) {
    if (error) return;
    // The kill does not mark the game over: the child's end then comes through the reaper to
    // childEnded, which finishes the game with that status.
    if (std::shared_ptr<Game> game = self.lock()) game->process_.kill();
  });
}

// The socket's close and the child's end may come in either order; whichever is second calls
// finish, so both the exit status and the socket's reason are known by then.
void Game::childEnded() {
  childEnded_ = true;
  if (socketClosed_) finish();
  // Otherwise another program of the group may hold the socket; its end closes it.
}

void Game::finish() {
  if (over_) return;
  lateEnd_.cancel();
  const bool normal = WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) == 0;
  // An empty reason marks a normal end: the clients get "ended" without an error before it.
  // Otherwise the text reads, say, "The game stopped unexpectedly (signal 9)."
  if (normal && endReason_.empty()) {
    end("");
  } else {
    end("The game stopped unexpectedly (" + statusText(exitStatus_) +
        (endReason_.empty() ? "" : ", " + endReason_) + ").");
  }
}

// over_ is set before anything else, so a second call, or an end reached from within the first,
// returns false and does nothing twice.
bool Game::stopPrograms() {
  if (over_) return false;
  over_ = true;
  grace_.cancel();
  behaviour_.cancel();
  lateEnd_.cancel();
  process_.kill();
  return true;
}

void Game::end(const std::string& why) {
  if (!stopPrograms()) return;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count();
  logLine("game " + files_.id + " ended after " + std::to_string(seconds) + " s, " +
          std::to_string(keys_) + " keys" + (why.empty() ? "" : ": " + why));
  // Works on a copy, so a client that removes itself while it is being closed cannot upset the
  // loop.
  std::vector<std::shared_ptr<GameClient>> clients = watchers_;
  if (player_) clients.push_back(player_);
  for (const std::shared_ptr<GameClient>& client : clients) {
    if (!why.empty()) client->sendEvent(eventJson("error", {{"text", why}}));
    client->sendEvent(eventJson("ended"));
    client->closeAfterSending("the game ended");
  }
  player_.reset();
  watchers_.clear();
  // Out of the table once whatever called this (a read of the programs' socket among them) has
  // returned, so that the game outlives its own call.
  asio::post(io_, [self = shared_from_this()] {
    if (self->hooks_.ended) self->hooks_.ended(*self);
  });
}

// Unlike end, this posts no ended hook, so whoever calls it has to take the game out of the table.
void Game::moveAway(const std::string& event) {
  if (!stopPrograms()) return;
  logLine("game " + files_.id + " stops here: it goes on elsewhere");
  std::vector<std::shared_ptr<GameClient>> clients = watchers_;
  if (player_) clients.push_back(player_);
  for (const std::shared_ptr<GameClient>& client : clients) {
    client->sendEvent(event);
    client->closeAfterSending("the game went elsewhere");
  }
  player_.reset();
  watchers_.clear();
}

// The clients are let go without an event or a close, and no ended hook runs; telling them is left
// to the caller.
void Game::suspend() {
  if (!stopPrograms()) return;
  player_.reset();
  watchers_.clear();
}

}  // namespace server
