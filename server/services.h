// What a connection may ask of the server: games to start and to find, the lobby, the limits,
// and the registry of open connections that a shutdown tells.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/server_settings.h"

namespace server {

class Game;
class GameClient;
class Watchable;

// An open connection, as the shutdown sees it.
class Connection {
 public:
  virtual ~Connection() = default;
  // The server stops: the client is told ({"type":"closing"}) and the connection closed.
  virtual void serverClosing() = 0;
};

class Services {
 public:
  virtual ~Services() = default;
  // A new game for a player at `address`, and its token; null with `error` set when none can be
  // started (the server is full, or the address starts games faster than its limit).
  virtual std::shared_ptr<Game> newGame(const std::string& address, std::string& token,
                                        std::string& error) = 0;
  virtual std::shared_ptr<Game> gameByToken(std::string_view token) = 0;
  // A game this server does not hold, found by its token among every instance's: done(game, "")
  // once this server has taken it (its instance had stopped), done(null, NAME) when instance
  // NAME runs it, done(null, "") when no game has this token. Called later, on the event loop.
  virtual void findGameElsewhere(
      std::string_view token,
      std::function<void(std::shared_ptr<Game>, std::string instance)> done) = 0;
  // This instance's name while it is one of several, else "".
  virtual std::string instanceName() const = 0;
  virtual std::shared_ptr<Game> gameById(std::string_view id) = 0;
  // A game to watch: one of this server's, or one another instance runs; null when none.
  virtual std::shared_ptr<Watchable> watchable(std::string_view id) = 0;
  virtual void joinLobby(const std::shared_ptr<GameClient>& client) = 0;
  virtual void leaveLobby(const GameClient* client) = 0;
  virtual void opened(const std::shared_ptr<Connection>& connection) = 0;
  virtual void closed(const Connection* connection) = 0;
  virtual bool stopping() const = 0;
  virtual const Limits& limits() const = 0;
  // Whether connections from loopback addresses speak for the clients their X-Real-IP names.
  virtual bool behindProxy() const = 0;
};

}  // namespace server
