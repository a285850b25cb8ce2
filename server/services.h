// What a connection may ask of the server: games to start and to find, the lobby, the limits,
// and the registry of open connections that a shutdown tells.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/account_session.h"
#include "server/server_settings.h"
#include "server/timing_log.h"

namespace server {

class AccountApi;
namespace hall {
class HallApi;
}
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
  // The debugging log of keys' times; null unless it was asked for.
  virtual TimingLog* timings() = 0;
  // The accounts' HTTP endpoints and the accounts of requests (null where there are none).
  virtual AccountApi* accountApi() { return nullptr; }
  virtual accounts::AccountSessions* accountSessions() { return nullptr; }
  // The hall's HTTP endpoints (null where there is no hall).
  virtual hall::HallApi* hallApi() { return nullptr; }
  // The chronicle a logged-in player's new game is laid down with: the account's, read from the
  // database; `done` on the event loop, with nullopt when the database cannot say.
  virtual void accountChronicle(const accounts::AccountRef& account,
                                std::function<void(std::optional<std::string>)> done) {
    (void)account;
    done(std::string());
  }
  // A new game as newGame starts it, for a logged-in player: null with `error` set also when
  // the account has its limit of games running.
  // `chronicle`: what accountChronicle gave.
  virtual std::shared_ptr<Game> newGameFor(const accounts::AccountRef& account,
                                           const std::string& chronicle, const std::string& address,
                                           std::string& token, std::string& error) {
    (void)account;
    (void)chronicle;
    return newGame(address, token, error);
  }
};

}  // namespace server
