#include "server/server.h"

#include <ctime>

#include "server/connection_ticket.h"
#include "server/game_store.h"
#include "server/http_session.h"
#include "server/json_text.h"
#include "server/server_log.h"
#include "server/token.h"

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
      stopTimer_(io) {}

bool Server::start(std::string& error) {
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
  for (const std::string& shortfall : sandboxes_.shortfalls()) logLine("sandbox: " + shortfall);
  accept();
  resumeGames();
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
    if (ending->processesGone) retireGameFiles(settings_.state, game.files());
  };
  hooks.processesGone = [this, ending](const GameFiles& gone) {
    ending->processesGone = true;
    if (ending->ended) retireGameFiles(settings_.state, gone);
  };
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
  const GameFiles files = gameFilesOf(settings_.state, newGameId());
  std::string why;
  std::shared_ptr<Game> game = makeGame(files);
  if (!createGameFiles(files, settings_.texts, digest, why) || !launch(*game, false, why)) {
    game.reset();
  }
  if (!game || !games_.add(files.id, digest, game)) {
    logLine("cannot start a game: " + why);
    error = "The server cannot start a game now.";
    if (game) game->suspend();
    retireGameFiles(settings_.state, files);
    return nullptr;
  }
  logLine("game " + files.id + " started");
  return game;
}

void Server::resumeGames() {
  for (const StoredGame& stored : storedGames(settings_.state)) {
    std::shared_ptr<Game> game = makeGame(stored.files);
    game->holdScreen();
    if (!games_.add(stored.files.id, stored.digest, game)) {
      logLine("game " + stored.files.id + " cannot be resumed: the table of games is full");
      continue;
    }
    game->awaitPlayer();
    toResume_.push_back(std::move(game));
  }
  if (!toResume_.empty()) asio::post(io_, [this] { resumeSome(); });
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
  // Posted behind whatever the loop has ready meanwhile: the clients are served between turns.
  if (!toResume_.empty() || !toResumeFirst_.empty()) {
    asio::post(io_, [this] { resumeSome(); });
  }
}

void Server::resumeOne(Game& game) {
  std::string error;
  if (layDiskFromRecording(game.files(), settings_.texts, error)) {
    game.resumeFrom(programsInRecording(game.files()));
    if (launch(game, true, error)) {
      logLine("game " + game.id() + " resumed");
      return;
    }
  }
  logLine("game " + game.id() + " cannot be resumed: " + error);
  // Its files stay where they are, for the next start to try again.
  game.end("The game cannot be resumed now.");
}

bool Server::gameEnded(Game& game) { return games_.remove(game.id()); }

std::shared_ptr<Game> Server::gameByToken(std::string_view token) {
  std::shared_ptr<Game> game = games_.findByToken(token);
  // Its player is back before its programs were started: they go next.
  if (game && !game->launched()) toResumeFirst_.push_back(game);
  return game;
}

std::shared_ptr<Game> Server::gameById(std::string_view id) { return games_.find(id); }

void Server::joinLobby(const std::shared_ptr<GameClient>& client) {
  lobby_.push_back({client, lobbyText()});
  client->sendEvent(lobby_.back().lastSent);
}

void Server::leaveLobby(const GameClient* client) {
  std::erase_if(lobby_, [client](const LobbyClient& c) { return c.client.get() == client; });
}

std::string Server::lobbyText() const {
  std::vector<LobbyLine> lines;
  const auto now = Clock::now();
  games_.forEach([&](const std::string&, const std::shared_ptr<Game>& game) {
    lines.push_back(game->lobbyLine(now));
  });
  return lobbyJson(lines);
}

void Server::lobbyTick() {
  if (stopping_) return;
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
