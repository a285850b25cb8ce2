// One WebSocket connection: a player's (/ws/play), a watcher's (/ws/watch?game=ID) or the
// lobby's (/ws/lobby). Everything it sends goes through its bounded queue, one write at a time,
// each write with a deadline, so that a client that does not read holds up nothing but itself.
// What it reads is checked strictly: a player's first message is a text request, then binary
// key messages at a limited rate; a watcher or the lobby sends nothing. Bad input closes it.
#pragma once

#include <memory>
#include <string>

#include "server/beast.h"
#include "server/connection_ticket.h"
#include "server/game_client.h"
#include "server/http_site.h"
#include "server/outgoing_queue.h"
#include "server/rate_limit.h"
#include "server/services.h"
#include "server/watchable.h"

namespace server {

class Game;

class WebSocketSession : public GameClient,
                         public Connection,
                         public std::enable_shared_from_this<WebSocketSession> {
 public:
  enum class Role { play, watch, lobby };

  WebSocketSession(beast::tcp_stream stream, Role role, std::string watchedGame, Services& services,
                   std::shared_ptr<ConnectionTicket> ticket);

  // Accepts the upgrade that `request` asks for.
  void run(Request request);

  void sendFrame(const std::shared_ptr<const std::string>& bytes) override;
  void sendEvent(const std::string& json) override;
  void closeAfterSending(const std::string& why) override;
  void serverClosing() override;

 private:
  void accepted(const beast::error_code& error);
  void readNext();
  void onRead(const beast::error_code& error);
  void takePlayRequest();
  // A new game, of the account when a player is logged in (null: an anonymous game).
  void startGame(const accounts::AccountRef* account);
  void joinGame(const std::string& token, bool newGame);
  void takeKeys();
  // A token this server does not know: the game may be on another instance.
  void resumeElsewhere(const std::string& token);
  void enqueue(const Outgoing& message);
  void writeNext();
  void written(const beast::error_code& error);
  // Bad input or a client that cannot keep up: the connection closes now.
  void fail(const std::string& why);
  void leave();

  websocket::stream<beast::tcp_stream> ws_;
  Role role_;
  std::string watchedGame_;
  Services& services_;
  std::shared_ptr<ConnectionTicket> ticket_;
  std::string cookie_;     // the handshake's Cookie header: the player's login, if any
  std::string chronicle_;  // the account's, for its new game
  beast::flat_buffer in_;
  OutgoingQueue queue_;
  std::shared_ptr<Game> game_;            // a player's
  std::shared_ptr<Watchable> watched_;    // a watcher's
  std::shared_ptr<KeyTiming> keyTiming_;  // the last key's, until its frame is queued
  TokenBucket keyRate_;
  asio::steady_timer writeDeadline_;
  asio::steady_timer firstMessageDeadline_;
  bool requested_ = false;  // a player's first message was taken
  Clock::time_point requestedAt_;
  bool closing_ = false;
  bool left_ = false;
};

}  // namespace server
