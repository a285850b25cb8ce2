// The server: the listening socket and the admission of connections (a limit in all and per
// address), the table of games in progress and their start (new, or resumed from the state
// directory at start-up, or with --db from this instance's leases and those it takes over:
// every game is in the table at once, and their programs are started a
// few at a time on the event loop, which serves meanwhile; a game whose player is waiting goes
// first), the lobby's clients (sent the list of games when it changes, at most
// once a second), and the graceful stop: no more connections, every client told, the games left
// to be resumed.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/account_api.h"
#include "server/accounts/account_games.h"
#include "server/accounts/accounts.h"
#include "server/accounts/password_hasher.h"
#include "server/beast.h"
#include "server/child_reaper.h"
#include "server/game.h"
#include "server/game_sandbox.h"
#include "server/game_table.h"
#include "server/hall/game_hall.h"
#include "server/hall/hall_api.h"
#include "server/http_site.h"
#include "server/instances/game_leases.h"
#include "server/instances/instance_bus.h"
#include "server/rate_limit.h"
#include "server/server_settings.h"
#include "server/services.h"
#include "server/store/database_workers.h"

namespace server {

class Server final : public Services {
 public:
  Server(asio::io_context& io, ServerSettings settings);

  // Listens, and begins to resume the games the state directory holds; false with `error` set.
  bool start(std::string& error);
  unsigned short port() const { return port_; }
  // Stops accepting, tells every client, leaves the games to be resumed and ends the event loop
  // once the clients are gone or the shutdown's time is up.
  void stop();

  std::shared_ptr<Game> newGame(const std::string& address, std::string& token,
                                std::string& error) override;
  std::shared_ptr<Game> newGameFor(const accounts::AccountRef& account,
                                   const std::string& chronicle, const std::string& address,
                                   std::string& token, std::string& error) override;
  void accountChronicle(const accounts::AccountRef& account,
                        std::function<void(std::optional<std::string>)> done) override;
  hall::HallApi* hallApi() override { return hallApi_.get(); }
  std::shared_ptr<Game> gameByToken(std::string_view token) override;
  void findGameElsewhere(std::string_view token,
                         std::function<void(std::shared_ptr<Game>, std::string)> done) override;
  std::string instanceName() const override;
  std::shared_ptr<Game> gameById(std::string_view id) override;
  std::shared_ptr<Watchable> watchable(std::string_view id) override;
  void joinLobby(const std::shared_ptr<GameClient>& client) override;
  void leaveLobby(const GameClient* client) override;
  void opened(const std::shared_ptr<Connection>& connection) override;
  void closed(const Connection* connection) override;
  bool stopping() const override { return stopping_; }
  const Limits& limits() const override { return settings_.limits; }
  bool behindProxy() const override { return settings_.behindProxy; }
  // The database's threads, once start() has opened and migrated the database.
  store::DatabaseWorkers& database() { return *database_; }
  TimingLog* timings() override { return timings_.get(); }
  AccountApi* accountApi() override { return accountApi_.get(); }
  accounts::AccountSessions* accountSessions() override { return accounts_.get(); }

 private:
  void accept();
  void resumeGames();
  // Puts a stored game in the table, to be resumed in its turn (its player's screen waits for
  // its programs); false when it cannot be.
  bool queueResume(const StoredGame& stored);
  // Starts the programs of a few of the games still to be resumed, then lets the loop go on.
  void scheduleResume();
  void resumeSome();
  void resumeOne(Game& game);
  // With --db: the leases' hooks.
  void startLeases();
  void gamesClaimed(const std::vector<instances::GameLeases::Game>& games);
  void gameLost(const std::string& id, const std::string& holder);
  // The game of `token` by its lease: where it runs, or taken over when its instance stopped.
  void findLeasedGame(const std::string& token,
                      std::function<void(std::shared_ptr<Game>, std::string)> done);
  std::shared_ptr<Game> makeGame(const GameFiles& files);
  bool launch(Game& game, bool resume, std::string& error);
  // A new game, of `player`'s account (on a disk of `chronicle`) or anonymous (null).
  std::shared_ptr<Game> startNewGame(const std::string& address, const hall::HallPlayer* player,
                                     const std::string& chronicle, std::string& token,
                                     std::string& error);
  // A logged-in player's game: its disk's chronicle followed into the hall from `laidDown` on,
  // until its programs have all ended. False with `error` set.
  bool followForHall(const GameFiles& files, const hall::HallPlayer& player,
                     const std::string& laidDown, std::string& error);
  bool accountPlaying(int64_t accountId) const;
  // Takes an ended game out of the table; false when it was not there.
  bool gameEnded(Game& game);
  void lobbyTick();
  std::string lobbyText() const;
  std::vector<LobbyLine> localLobbyLines() const;

  asio::io_context& io_;
  ServerSettings settings_;
  StaticSite site_;
  tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::shared_ptr<ConnectionCounter> perAddress_;
  std::map<std::string, TokenBucket> gameStarts_;  // of each address
  ChildReaper reaper_;
  GameSandboxes sandboxes_;
  GameTable<Game> games_;
  std::map<const Connection*, std::weak_ptr<Connection>> connections_;
  // The games still to be resumed, and those of them whose player came back before their turn.
  std::deque<std::shared_ptr<Game>> toResume_;
  std::deque<std::shared_ptr<Game>> toResumeFirst_;
  bool resumeScheduled_ = false;  // a turn of resumeSome is posted
  struct LobbyClient {
    std::shared_ptr<GameClient> client;
    std::string lastSent;
  };
  std::vector<LobbyClient> lobby_;
  asio::steady_timer lobbyTimer_;
  asio::steady_timer stopTimer_;
  std::unique_ptr<TimingLog> timings_;
  bool stopping_ = false;
  std::unique_ptr<store::DatabaseWorkers> database_;
  // The accounts, once the database is open; the hasher's threads go before the loop does.
  std::unique_ptr<accounts::PasswordHasher> hasher_;
  std::unique_ptr<accounts::Accounts> accounts_;
  std::unique_ptr<AccountApi> accountApi_;
  accounts::AccountGames accountGames_;
  // The games of logged-in players, by id, followed into the hall.
  std::map<std::string, std::shared_ptr<hall::GameHall>> halls_;
  std::unique_ptr<hall::HallApi> hallApi_;
  // With --redis: the other instances' lobby and the watching of their games.
  std::unique_ptr<instances::InstanceBus> bus_;
  // With --db: this instance's leases on its games.
  std::unique_ptr<instances::GameLeases> leases_;
};

}  // namespace server
