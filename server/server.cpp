#include "server/server.h"

#include <algorithm>
#include <ctime>

#include "server/accounts/login_token.h"
#include "server/connection_ticket.h"
#include "server/game_store.h"
#include "server/hall/game_player.h"
#include "server/hall/hall_store.h"
#include "server/http_session.h"
#include "server/instances/redis_address.h"
#include "server/json_text.h"
#include "server/server_log.h"
#include "server/token.h"
#include "server/watchable.h"

namespace server {
namespace {

// Games whose programs are started in one turn of the event loop (a few milliseconds each).
constexpr size_t kResumedAtOnce = 4;

constexpr char kRecordingHeaderStart[] = "{# The ISKARN 2.4 recording, begun ";

std::string recordingHeader() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
  return std::string(kRecordingHeaderStart) + stamp + "}";
}

}  // namespace

Server::Server(asio::io_context& io, ServerSettings settings)
    : io_(io),
      settings_(std::move(settings)),
      site_(settings_.site),
      acceptor_(io),
      perAddress_(std::make_shared<ConnectionCounter>(settings_.limits.connectionsPerAddress)),
      reaper_(io),
      sandboxes_(settings_.limits.firstGameUid, static_cast<unsigned>(settings_.limits.maxGames),
                 settings_.programs, settings_.texts),
      games_(settings_.limits.maxGames),
      lobbyTimer_(io),
      stopTimer_(io),
      accountGames_(settings_.accounts.gamesPerAccount) {
  if (!settings_.timings.empty()) {
    timings_ = std::make_unique<TimingLog>(io, settings_.timings);
    if (!timings_->open()) logLine("cannot write the timings to " + settings_.timings.string());
  }
}

bool Server::start(std::string& error) {
  // The database first, brought to the current schema before anything is served from it.
  const std::string where = settings_.databaseWhere();
  try {
    store::migrate(*store::openDatabase(where));
  } catch (const store::DatabaseError& e) {
    error = "cannot use the database " + store::describeDatabase(where) + ": " + e.what();
    return false;
  }
  logLine("database: " + store::describeDatabase(where));
  database_ = std::make_unique<store::DatabaseWorkers>(io_, where);
  try {
    accounts::initialiseSodium();
    hasher_ = std::make_unique<accounts::PasswordHasher>(io_, settings_.accounts.hashThreads,
                                                         settings_.accounts.hashQueue);
  } catch (const std::exception& e) {
    error = std::string("cannot hash passwords: ") + e.what();
    return false;
  }
  accounts_ = std::make_unique<accounts::Accounts>(io_, *database_, *hasher_, settings_.accounts);
  accountApi_ = std::make_unique<AccountApi>(*accounts_, settings_.behindProxy);
  accounts_->sweepExpiredSessions();
  // The hall answers for the accounts' players; a server without accounts has none.
  if (accounts::AccountSessions* sessions = accountSessions()) {
    hallApi_ = std::make_unique<hall::HallApi>(
        *database_, *sessions, [this](int64_t account) { return accountPlaying(account); });
  }
  boost::system::error_code code;
  const asio::ip::address address = asio::ip::make_address(settings_.host, code);
  if (code) {
    error = "cannot listen on " + settings_.host + ": not an address";
    return false;
  }
  const tcp::endpoint endpoint(address, settings_.port);
  acceptor_.open(endpoint.protocol(), code);
  if (!code) acceptor_.set_option(asio::socket_base::reuse_address(true), code);
  if (!code) acceptor_.bind(endpoint, code);
  if (!code) acceptor_.listen(asio::socket_base::max_listen_connections, code);
  if (code) {
    error = "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) + ": " +
            code.message();
    return false;
  }
  port_ = acceptor_.local_endpoint().port();
  if (!settings_.redis.empty()) {
    const std::optional<instances::RedisAddress> redis =
        instances::parseRedisAddress(settings_.redis);
    if (!redis) {
      error = "--redis needs unix:PATH or redis://HOST:PORT, not '" + settings_.redis + "'";
      return false;
    }
    bus_ = std::make_unique<instances::InstanceBus>(
        io_, *redis, settings_.instance, [this](const std::string& id) {
          // A game its player keeps from watchers is shown to none elsewhere either.
          // Nor is a resumed game's before it is live.
          const std::shared_ptr<Game> game = gameById(id);
          return game && game->screenShown() ? game->wholeScreen() : nullptr;
        });
    logLine("instance " + settings_.instance + ": lobby and watching through Redis");
  }
  for (const std::string& shortfall : sandboxes_.shortfalls()) logLine("sandbox: " + shortfall);
  accept();
  // With --db, this instance's games come back from its leases (then those it takes over), not
  // from the directory alone.
  if (!settings_.database.empty()) {
    startLeases();
  } else {
    resumeGames();
  }
  lobbyTick();
  return true;
}

void Server::accept() {
  acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
    if (error) {
      if (error == asio::error::operation_aborted || stopping_) return;
      logLine("cannot accept a connection: " + error.message());
      // Out of descriptors, most likely: try again shortly rather than at once.
      auto retry = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(100));
      retry->async_wait([this, retry](const boost::system::error_code&) { accept(); });
      return;
    }
    boost::system::error_code code;
    const tcp::endpoint peer = socket.remote_endpoint(code);
    const std::string address = code ? "unknown" : peer.address().to_string();
    // Behind a proxy, a loopback peer is counted as its client once its request names it.
    const bool proxied = !code && settings_.behindProxy && peer.address().is_loopback();
    if (connections_.size() >= settings_.limits.maxConnections) {
      logLine("connection " + address + " refused: the server has its limit of connections");
    } else if (!proxied && !perAddress_->admit(address)) {
      logLine("connection " + address + " refused: too many connections from this address");
    } else {
      // Each message goes out as it is written: with Nagle's algorithm, a frame written while
      // the one before it is unacknowledged waits for the client's delayed acknowledgement.
      socket.set_option(tcp::no_delay(true), code);
      auto ticket = std::make_shared<ConnectionTicket>(perAddress_, address, !proxied);
      std::make_shared<HttpSession>(std::move(socket), site_, *this, std::move(ticket))->run();
    }
    accept();
  });
}

std::shared_ptr<Game> Server::makeGame(const GameFiles& files) {
  // An ended game's files leave games/ once the game is out of the table and its processes are
  // gone (their files taken back from its user id), in whichever order the two come. A game
  // whose programs never started leaves its files where they are.
  struct Ending {
    bool ended = false;
    bool processesGone = false;
  };
  auto ending = std::make_shared<Ending>();
  Game::Hooks hooks;
  hooks.ended = [this, ending](Game& game) {
    if (!gameEnded(game)) return;
    ending->ended = true;
    if (bus_) bus_->gameEnded(game.id());
    if (leases_) leases_->ended(game.id());
    if (ending->processesGone) retireGameFiles(settings_.shared, game.files());
  };
  hooks.processesGone = [this, ending](const GameFiles& gone) {
    // A last reading of its chronicle, then the hall stops following the disk.
    if (const auto hall = halls_.find(gone.id); hall != halls_.end()) {
      hall->second->finish();
      halls_.erase(hall);
    }
    ending->processesGone = true;
    if (ending->ended) retireGameFiles(settings_.shared, gone);
  };
  if (bus_) {
    hooks.frame = [this](Game& game, const std::shared_ptr<const std::string>& bytes) {
      bus_->gameFrame(game.id(), bytes);
    };
  }
  return std::make_shared<Game>(io_, reaper_, files, settings_.limits, std::move(hooks));
}

bool Server::launch(Game& game, bool resume, std::string& error) {
  const GameFiles& files = game.files();
  std::vector<std::string> settings = {
      "ISKARN_DATA=" + files.disk.string(),
      "ISKARN_RECORD=" + files.recording.string(),
  };
  if (resume) {
    settings.push_back("ISKARN_RESUME=1");
  } else {
    settings.push_back("ISKARN_RECORD_HEADER=" + recordingHeader());
  }
  // A server has no sound device; the programs' sound goes nowhere in real time.
  if (!std::getenv("SDL_AUDIODRIVER")) settings.push_back("SDL_AUDIODRIVER=dummy");
  std::optional<GameSandbox> sandbox = sandboxes_.forGame(files, error);
  if (!sandbox) return false;
  // Held until the game's processes have all ended, whatever becomes of the game meanwhile.
  auto held = std::make_shared<GameSandbox>(std::move(*sandbox));
  ProgramLaunch program;
  program.sandbox = held.get();
  program.program = settings_.programs / "launcher";
  program.environment = gameEnvironment(settings, 3);
  program.errorLog = files.programLog;
  if (!game.start(
          program, [this, held] { sandboxes_.release(*held); }, error)) {
    sandboxes_.release(*held);
    return false;
  }
  return true;
}

std::shared_ptr<Game> Server::newGame(const std::string& address, std::string& token,
                                      std::string& error) {
  return startNewGame(address, nullptr, "", token, error);
}

std::shared_ptr<Game> Server::newGameFor(const accounts::AccountRef& account,
                                         const std::string& chronicle, const std::string& address,
                                         std::string& token, std::string& error) {
  if (!accountGames_.mayStart(account.id)) {
    error = "Your account has " + std::to_string(accountGames_.perAccount()) +
            " games running already: end one first.";
    return nullptr;
  }
  const hall::HallPlayer player{account.id, account.name, account.watchable};
  std::shared_ptr<Game> game = startNewGame(address, &player, chronicle, token, error);
  if (game) accountGames_.started(account.id, game->id(), account.watchable);
  return game;
}

void Server::accountChronicle(const accounts::AccountRef& account,
                              std::function<void(std::optional<std::string>)> done) {
  database_->run<std::string>(
      [id = account.id](store::Database& db) { return hall::accountChronicle(db, id); },
      [done = std::move(done)](std::optional<std::string> chronicle, std::string error) {
        if (!chronicle) logLine("cannot read an account's chronicle: " + error);
        done(std::move(chronicle));
      });
}

bool Server::followForHall(const GameFiles& files, const hall::HallPlayer& player,
                           const std::string& laidDown, std::string& error) {
  auto follower = std::make_shared<hall::GameHall>(io_, *database_, files, player, laidDown);
  if (!follower->start(error)) return false;
  halls_[files.id] = std::move(follower);
  return true;
}

bool Server::accountPlaying(int64_t accountId) const {
  for (const auto& [id, follower] : halls_) {
    if (follower->player().accountId == accountId) return true;
  }
  return false;
}

std::shared_ptr<Game> Server::startNewGame(const std::string& address,
                                           const hall::HallPlayer* player,
                                           const std::string& chronicle, std::string& token,
                                           std::string& error) {
  if (stopping_) {
    error = "The server is stopping.";
    return nullptr;
  }
  // A game outlives its connection by the grace period, so starts are limited by address too.
  if (gameStarts_.size() > 100000) gameStarts_.clear();
  auto bucket = gameStarts_
                    .try_emplace(address, settings_.limits.gameStartsPerSecond,
                                 settings_.limits.gameStartBurst)
                    .first;
  if (!bucket->second.take(Clock::now())) {
    logLine("connection " + address + " refused a game: it starts games too fast");
    error = "Too many games started from your address; try again in a minute.";
    return nullptr;
  }
  if (games_.full()) {
    error = "The server has as many games as it can hold; try again later.";
    return nullptr;
  }
  token = newToken();
  const std::string digest = tokenDigest(token);
  const GameFiles files = gameFilesOf(settings_.shared, newGameId());
  std::string why;
  std::shared_ptr<Game> game = makeGame(files);
  // A logged-in player's game is followed from before its programs start, so that no write of
  // its chronicle is missed; an anonymous one keeps a disk of its own and is in no hall.
  if (!createGameFiles(files, settings_.texts, digest, why, chronicle) ||
      (player && !(hall::writeGamePlayer(files, *player, why) &&
                   followForHall(files, *player, chronicle, why))) ||
      !launch(*game, false, why)) {
    game.reset();
  }
  if (!game || !games_.add(files.id, digest, game)) {
    logLine("cannot start a game: " + why);
    error = "The server cannot start a game now.";
    if (game) game->suspend();
    halls_.erase(files.id);
    retireGameFiles(settings_.shared, files);
    return nullptr;
  }
  logLine("game " + files.id + " started");
  if (leases_) leases_->added(files.id, digest, player ? player->accountId : 0);
  return game;
}

void Server::resumeGames() {
  for (const StoredGame& stored : storedGames(settings_.shared)) queueResume(stored);
}

bool Server::queueResume(const StoredGame& stored) {
  std::shared_ptr<Game> game = makeGame(stored.files);
  game->holdScreen();
  if (!games_.add(stored.files.id, stored.digest, game)) {
    logLine("game " + stored.files.id + " cannot be resumed: the table of games is full");
    return false;
  }
  // Its account counts it, and keeps it from watchers if it said so when the game began.
  if (const std::optional<hall::HallPlayer> player = hall::readGamePlayer(stored.files)) {
    accountGames_.started(player->accountId, stored.files.id, player->watchable);
  }
  game->awaitPlayer();
  toResume_.push_back(std::move(game));
  scheduleResume();
  return true;
}

void Server::startLeases() {
  instances::GameLeases::Hooks hooks;
  hooks.localGames = [this] {
    std::vector<std::string> ids;
    games_.forEach([&](const std::string& id, const std::shared_ptr<Game>&) { ids.push_back(id); });
    return ids;
  };
  hooks.room = [this] { return stopping_ ? size_t{0} : settings_.limits.maxGames - games_.size(); };
  hooks.claimed = [this](const std::vector<instances::GameLeases::Game>& games) {
    gamesClaimed(games);
  };
  hooks.lost = [this](const std::string& id, const std::string& holder) { gameLost(id, holder); };
  leases_ = std::make_unique<instances::GameLeases>(io_, *database_, settings_.instance,
                                                    settings_.lease, std::move(hooks));
  logLine("instance " + settings_.instance + ": games leased for " +
          std::to_string(settings_.lease.count()) + " s at a time");
  leases_->start();
}

void Server::gamesClaimed(const std::vector<instances::GameLeases::Game>& games) {
  for (const instances::GameLeases::Game& claimed : games) {
    // Already running here; or this server stops, and the lease, not renewed, goes to another.
    if (games_.find(claimed.id) || stopping_) continue;
    // The row's id becomes a path: only the server's own form of id is taken.
    StoredGame stored{gameFilesOf(settings_.shared, claimed.id), claimed.digest};
    if (!looksLikeGameId(claimed.id) || claimed.digest.size() != 40 ||
        !std::filesystem::is_regular_file(stored.files.recording) || !queueResume(stored)) {
      logLine("game " + claimed.id + " was claimed but cannot be resumed here: its row goes");
      leases_->dropped(claimed.id);
    }
  }
}

void Server::scheduleResume() {
  if (resumeScheduled_ || (toResume_.empty() && toResumeFirst_.empty())) return;
  resumeScheduled_ = true;
  // Posted behind whatever the loop has ready meanwhile: the clients are served between turns.
  asio::post(io_, [this] {
    resumeScheduled_ = false;
    resumeSome();
  });
}

void Server::resumeSome() {
  for (size_t started = 0; started < kResumedAtOnce && !stopping_;) {
    std::deque<std::shared_ptr<Game>>& queue = toResumeFirst_.empty() ? toResume_ : toResumeFirst_;
    if (queue.empty()) return;
    const std::shared_ptr<Game> game = std::move(queue.front());
    queue.pop_front();
    // Gone first to the front of the queue, or ended (its grace ran out) or the server stops.
    if (game->launched() || game->over()) continue;
    resumeOne(*game);
    ++started;
  }
  if (stopping_) {
    toResume_.clear();
    toResumeFirst_.clear();
    return;
  }
  scheduleResume();
}

void Server::resumeOne(Game& game) {
  std::string error;
  // Its records kept before the restart, or by the instance it came from, come again as the
  // recording replays; the hall keeps each once.
  const std::optional<hall::HallPlayer> player = hall::readGamePlayer(game.files());
  if (layDiskFromRecording(game.files(), settings_.texts, error) &&
      (!player || followForHall(game.files(), *player, diskChronicle(game.files()), error))) {
    game.resumeFrom(programsInRecording(game.files()));
    if (launch(game, true, error)) {
      logLine("game " + game.id() + " resumed");
      return;
    }
  }
  logLine("game " + game.id() + " cannot be resumed: " + error);
  halls_.erase(game.id());
  // Its files stay where they are, for the next start to try again (with --db its row goes with
  // it, as that of any game that ends).
  game.end("The game cannot be resumed now.");
}

void Server::gameLost(const std::string& id, const std::string& holder) {
  const std::shared_ptr<Game> game = games_.find(id);
  if (!game) return;
  games_.remove(id);
  accountGames_.ended(id);
  if (bus_) bus_->gameMoved(id);
  game->moveAway(holder.empty() ? eventJson("closing")
                                : eventJson("elsewhere", {{"instance", holder}}));
}

void Server::findGameElsewhere(std::string_view token,
                               std::function<void(std::shared_ptr<Game>, std::string)> done) {
  if (!leases_ || stopping_ || !looksLikeToken(token)) return done(nullptr, "");
  // A player may be back before this instance has taken its own games back from the database:
  // the game is looked for here again once it has.
  leases_->afterTakeBack([this, token = std::string(token), done = std::move(done)] {
    if (stopping_) return done(nullptr, "");
    if (std::shared_ptr<Game> game = gameByToken(token)) return done(game, "");
    findLeasedGame(token, done);
  });
}

void Server::findLeasedGame(const std::string& token,
                            std::function<void(std::shared_ptr<Game>, std::string)> done) {
  leases_->find(tokenDigest(token), [this, done = std::move(done)](
                                        std::optional<instances::GameLeases::Whereabouts> where) {
    if (!where) return done(nullptr, "");
    if (std::shared_ptr<Game> game = games_.find(where->id)) return done(game, "");
    // Held by a live instance: the client goes there. This one's own, taken back by now and not
    // in its table, is a game it could not resume.
    if (!where->expired) {
      return done(nullptr, where->instance == settings_.instance ? "" : where->instance);
    }
    // Its instance stopped: this one takes the game, unless another was quicker.
    const std::string id = where->id;
    leases_->claim(id, [this, id, done](std::optional<instances::GameLeases::Game> won) {
      if (won) {
        gamesClaimed({*won});
        // Its player is waiting: its programs go next.
        std::shared_ptr<Game> game = games_.find(id);
        if (game && !game->launched()) toResumeFirst_.push_back(game);
        return done(game, "");
      }
      done(nullptr, "");
    });
  });
}

std::string Server::instanceName() const {
  return leases_ || bus_ ? settings_.instance : std::string();
}

bool Server::gameEnded(Game& game) {
  accountGames_.ended(game.id());
  return games_.remove(game.id());
}

std::shared_ptr<Game> Server::gameByToken(std::string_view token) {
  std::shared_ptr<Game> game = games_.findByToken(token);
  // Its player is back before its programs were started: they go next.
  if (game && !game->launched()) toResumeFirst_.push_back(game);
  return game;
}

std::shared_ptr<Game> Server::gameById(std::string_view id) {
  // A game its player keeps from watchers is no game to them.
  if (accountGames_.unwatchable(std::string(id))) return nullptr;
  return games_.find(id);
}

std::shared_ptr<Watchable> Server::watchable(std::string_view id) {
  if (games_.find(id)) return gameById(id);
  return bus_ ? bus_->watch(std::string(id)) : nullptr;
}

void Server::joinLobby(const std::shared_ptr<GameClient>& client) {
  lobby_.push_back({client, lobbyText()});
  client->sendEvent(lobby_.back().lastSent);
}

void Server::leaveLobby(const GameClient* client) {
  std::erase_if(lobby_, [client](const LobbyClient& c) { return c.client.get() == client; });
}

std::vector<LobbyLine> Server::localLobbyLines() const {
  std::vector<LobbyLine> lines;
  const auto now = Clock::now();
  games_.forEach([&](const std::string& id, const std::shared_ptr<Game>& game) {
    if (!accountGames_.unwatchable(id)) {
      lines.push_back(game->lobbyLine(now));
      if (bus_) lines.back().watchers += bus_->watchersElsewhere(id);
    }
  });
  return lines;
}

std::string Server::lobbyText() const {
  std::vector<LobbyLine> lines = localLobbyLines();
  if (bus_) {
    // A game that has just moved may be listed by two instances for a moment: once is enough.
    for (LobbyLine& line : bus_->otherLines()) {
      if (!games_.find(line.game)) lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end(),
              [](const LobbyLine& a, const LobbyLine& b) { return a.game < b.game; });
    lines.erase(
        std::unique(lines.begin(), lines.end(),
                    [](const LobbyLine& a, const LobbyLine& b) { return a.game == b.game; }),
        lines.end());
  }
  return lobbyJson(lines);
}

void Server::lobbyTick() {
  if (stopping_) return;
  if (bus_) bus_->publishLobby(localLobbyLines());
  if (!lobby_.empty()) {
    const std::string text = lobbyText();
    for (LobbyClient& lobby : lobby_) {
      if (lobby.lastSent == text) continue;
      lobby.client->sendEvent(text);
      lobby.lastSent = text;
    }
  }
  lobbyTimer_.expires_after(std::chrono::seconds(1));
  lobbyTimer_.async_wait([this](const boost::system::error_code& error) {
    if (!error) lobbyTick();
  });
}

void Server::opened(const std::shared_ptr<Connection>& connection) {
  connections_[connection.get()] = connection;
}

void Server::closed(const Connection* connection) {
  connections_.erase(connection);
  if (stopping_ && connections_.empty()) io_.stop();
}

void Server::stop() {
  if (stopping_) return;
  stopping_ = true;
  logLine("stopping: " + std::to_string(connections_.size()) + " connections, " +
          std::to_string(games_.size()) + " games to resume");
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  lobbyTimer_.cancel();
  if (leases_) leases_->stop();
  std::vector<std::shared_ptr<Connection>> open;
  for (const auto& [key, weak] : connections_) {
    if (std::shared_ptr<Connection> connection = weak.lock()) open.push_back(connection);
  }
  for (const std::shared_ptr<Connection>& connection : open) connection->serverClosing();
  games_.forEach([](const std::string&, const std::shared_ptr<Game>& game) { game->suspend(); });
  lobby_.clear();
  if (connections_.empty()) {
    io_.stop();
    return;
  }
  stopTimer_.expires_after(settings_.limits.shutdownTimeout);
  stopTimer_.async_wait([this](const boost::system::error_code&) { io_.stop(); });
}

}  // namespace server
