// The server: the listening socket and the admission of connections (a limit in all and per
// address), the table of games in progress and their start (new, or resumed from the state
// directory at start-up: every game is in the table at once, and their programs are started a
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

#include "server/beast.h"
#include "server/child_reaper.h"
#include "server/game.h"
#include "server/game_sandbox.h"
#include "server/game_table.h"
#include "server/http_site.h"
#include "server/rate_limit.h"
#include "server/server_settings.h"
#include "server/services.h"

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
  std::shared_ptr<Game> gameByToken(std::string_view token) override;
  std::shared_ptr<Game> gameById(std::string_view id) override;
  void joinLobby(const std::shared_ptr<GameClient>& client) override;
  void leaveLobby(const GameClient* client) override;
  void opened(const std::shared_ptr<Connection>& connection) override;
  void closed(const Connection* connection) override;
  bool stopping() const override { return stopping_; }
  const Limits& limits() const override { return settings_.limits; }
  bool behindProxy() const override { return settings_.behindProxy; }

 private:
  void accept();
  void resumeGames();
  // Starts the programs of a few of the games still to be resumed, then lets the loop go on.
  void resumeSome();
  void resumeOne(Game& game);
  std::shared_ptr<Game> makeGame(const GameFiles& files);
  bool launch(Game& game, bool resume, std::string& error);
  // Takes an ended game out of the table; false when it was not there.
  bool gameEnded(Game& game);
  void lobbyTick();
  std::string lobbyText() const;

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
  struct LobbyClient {
    std::shared_ptr<GameClient> client;
    std::string lastSent;
  };
  std::vector<LobbyClient> lobby_;
  asio::steady_timer lobbyTimer_;
  asio::steady_timer stopTimer_;
  bool stopping_ = false;
};

}  // namespace server
