/*
 * Carries one client connection from its upgrade to its end. After the handshake, accepted sets up
 * the role, and readNext and onRead take turns until a read fails or a message is not allowed. A
 * player's first message starts or resumes a game and later ones carry keys; frames and events go
 * out through queue_, which writeNext and written empty one message at a time. closing_ stops new
 * output, while left_ marks that leave has let go of the game and the services. Read and write
 * handlers hold the session alive; the deadline timers hold it only weakly.
 */
#include "server/websocket_session.h"

#include "server/client_keys.h"
#include "server/game.h"
#include "server/json_text.h"

namespace server {

// Lobby connections share the watchers' byte limit.
WebSocketSession::WebSocketSession(beast::tcp_stream stream, Role role, std::string watchedGame,
                                   Services& services, std::shared_ptr<ConnectionTicket> ticket)
    : ws_(std::move(stream)),
      role_(role),
      watchedGame_(std::move(watchedGame)),
      services_(services),
      ticket_(std::move(ticket)),
      queue_(role == Role::play ? services.limits().playerQueueBytes
                                : services.limits().watcherQueueBytes),
      keyRate_(services.limits().keysPerSecond, services.limits().keyBurst),
      writeDeadline_(ws_.get_executor()),
      firstMessageDeadline_(ws_.get_executor()) {}

void WebSocketSession::run(Request request) {
  if (const auto cookie = request.find(http::field::cookie); cookie != request.end()) {
    // Copied, because the request ends with run while the cookie is needed at the first message.
    cookie_ = std::string(cookie->value());
  }
  // The stream's own timeout is turned off because the WebSocket layer's timeouts take over from
  // here.
  beast::get_lowest_layer(ws_).expires_never();
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = services_.limits().handshakeTimeout;
  timeouts.idle_timeout = std::chrono::seconds(60);
  // Pings go out on a quiet connection, so a client that merely has nothing to say outlasts the
  // idle timeout as long as it answers.
  timeouts.keep_alive_pings = true;
  ws_.set_option(timeouts);
  ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
    response.set(http::field::server, "iskarn-server");
  }));
  ws_.read_message_max(services_.limits().maxClientMessage);
  ws_.auto_fragment(false);
  ws_.async_accept(request, [self = shared_from_this()](const beast::error_code& error) {
    self->accepted(error);
  });
}

void WebSocketSession::accepted(const beast::error_code& error) {
  if (error) {
    ticket_->setEnding("the WebSocket handshake failed: " + error.message());
    return;
  }
  // Only an accepted connection is registered; a failed handshake returns above, so leave and its
  // closed call are not needed for it.
  services_.opened(shared_from_this());
  // The server may have begun to stop while the handshake was under way.
  if (services_.stopping()) {
    serverClosing();
  } else if (role_ == Role::play) {
    firstMessageDeadline_.expires_after(services_.limits().handshakeTimeout);
    firstMessageDeadline_.async_wait(
        [weak = weak_from_this()](const boost::system::error_code& error) {
          const std::shared_ptr<WebSocketSession> self = weak.lock();
          // requested_ is tested as well, since a timer that expired just before its cancel still
          // reports no error.
          if (!error && self && !self->requested_) self->fail("no request within the time");
        });
  } else if (role_ == Role::watch) {
    watched_ = services_.watchable(watchedGame_);
    ticket_->setGame(watchedGame_);
    if (!watched_) {
      sendEvent(eventJson("error", {{"text", "No game in progress has this id."}}));
      closeAfterSending("no such game");
    } else {
      // Queued before the watcher is added, so that it goes out ahead of any frame.
      sendEvent(eventJson("watching", {{"game", watchedGame_}}));
      watched_->addWatcher(shared_from_this());
    }
  } else {
    services_.joinLobby(shared_from_this());
  }
  // Reading starts even when the connection is already closing: a read has to finish for leave to
  // run.
  readNext();
}

void WebSocketSession::readNext() {
  ws_.async_read(in_, [self = shared_from_this()](const beast::error_code& error, size_t) {
    self->onRead(error);
  });
}

void WebSocketSession::onRead(const beast::error_code& error) {
  if (error) {
    const auto& websocketErrors = websocket::make_error_code(websocket::error::closed).category();
    if (error == websocket::error::closed) {
      ticket_->setEnding("closed by the client");
    } else if (error.category() == websocketErrors) {
      ticket_->setEnding("bad input: " + error.message());
    } else if (error != asio::error::operation_aborted) {
      // A read aborted by a close on this side sets no ending here, so the reason given to fail is
      // not written over.
      ticket_->setEnding("dropped: " + error.message());
    }
    leave();
    return;
  }
  if (role_ != Role::play) {
    fail("bad input: a message from a " + std::string(role_ == Role::watch ? "watcher" : "lobby"));
    // No further read will be started to report the closed socket, so the session leaves at once.
    leave();
    return;
  }
  if (!requested_) {
    takePlayRequest();
  } else {
    takeKeys();
  }
  // The handlers above read straight from in_, so it is emptied only after them.
  in_.consume(in_.size());
  // This also runs after fail: the read on the closed socket ends with an error, and that brings
  // the session to leave.
  if (!left_) readNext();
}

void WebSocketSession::takePlayRequest() {
  // Set before the request is checked or any lookup ends, so a later message counts as keys;
  // takeKeys drops those while there is no game yet.
  requested_ = true;
  firstMessageDeadline_.cancel();
  if (!ws_.got_text()) return fail("bad input: the first message is not a request");
  const std::string text = beast::buffers_to_string(in_.data());
  const std::optional<PlayRequest> request = parsePlayRequest(text);
  if (!request) return fail("bad input: an unknown request");
  requestedAt_ = Clock::now();
  if (request->start) {
    accounts::AccountSessions* sessions = services_.accountSessions();
    // Without account sessions or a cookie nobody can be looked up, so the game is anonymous.
    if (!sessions || cookie_.empty()) return startGame(nullptr);
    return sessions->whoIs(
        cookie_, [self = shared_from_this()](std::optional<accounts::AccountRef> account) {
          // The client may have gone, or the connection begun to close, while the lookup ran; a
          // game started now would have no player.
          if (self->left_ || self->closing_) return;
          if (!account) return self->startGame(nullptr);
          // A logged-in player's game is laid down with the account's chronicle.
          self->services_.accountChronicle(
              *account, [self, account = *account](std::optional<std::string> chronicle) {
                if (self->left_ || self->closing_) return;
                if (!chronicle) {
                  self->sendEvent(
                      eventJson("error", {{"text",
                                           "The server cannot read your chronicle now; try again "
                                           "in a minute."}}));
                  return self->closeAfterSending("no game: the account's chronicle is unread");
                }
                // Kept in the member because startGame reads it from there.
                self->chronicle_ = std::move(*chronicle);
                self->startGame(&account);
              });
        });
  }
  game_ = services_.gameByToken(request->token);
  // The game is not here, so the answer comes later through a callback, and joinGame runs from
  // that instead.
  if (!game_) return resumeElsewhere(request->token);
  joinGame(request->token, false);
}

void WebSocketSession::resumeElsewhere(const std::string& token) {
  services_.findGameElsewhere(
      token, [self = shared_from_this(), token](std::shared_ptr<Game> game, std::string instance) {
        if (self->left_ || self->closing_) return;
        if (game) {
          self->game_ = std::move(game);
          return self->joinGame(token, false);
        }
        if (!instance.empty()) {
          // Another instance runs it: the client goes there (the page through its /i/NAME/ route).
          self->sendEvent(eventJson("elsewhere", {{"instance", instance}}));
          return self->closeAfterSending("the game is on instance " + instance);
        }
        self->sendEvent(eventJson("error", {{"text", "No game in progress has this token."}}));
        self->closeAfterSending("an unknown token");
      });
}

void WebSocketSession::startGame(const accounts::AccountRef* account) {
  std::string token;
  std::string error;
  // Both calls fill token on success; when no game comes back, error holds the text that is shown
  // to the player.
  game_ = account ? services_.newGameFor(*account, chronicle_, ticket_->address(), token, error)
                  : services_.newGame(ticket_->address(), token, error);
  if (!game_) {
    sendEvent(eventJson("error", {{"text", error}}));
    return closeAfterSending("no game: " + error);
  }
  joinGame(token, true);
}

void WebSocketSession::joinGame(const std::string& token, bool newGame) {
  ticket_->setGame(game_->id());
  if (newGame && services_.timings()) {
    keyTiming_ = std::make_shared<KeyTiming>();
    keyTiming_->game = game_->id();
    keyTiming_->start = true;
    keyTiming_->read = requestedAt_;
    keyTiming_->toPrograms = Clock::now();
    // The game and this session share the record: once the present is marked on it, sendFrame
    // hands it on with a frame.
    game_->timeNextPresent(keyTiming_);
  }
  std::vector<std::pair<std::string, std::string>> fields = {{"game", game_->id()},
                                                             {"token", token}};
  // Among several instances, the page's next connection goes straight to this one.
  if (const std::string instance = services_.instanceName(); !instance.empty()) {
    fields.emplace_back("instance", instance);
  }
  // Sent before the player is attached, so the client has the game's id and token ahead of the
  // first frame.
  sendEvent(eventJson("game", fields));
  game_->attachPlayer(shared_from_this());
}

void WebSocketSession::takeKeys() {
  if (ws_.got_text()) return fail("bad input: a text message where keys were expected");
  const std::string bytes = beast::buffers_to_string(in_.data());
  const auto keys = keysOfMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!keys) return fail("bad input: a message that is no keys");
  if (!game_ || !game_->hasPlayer(this)) return;  // taken over: the rest goes nowhere
  const auto now = Clock::now();
  // One record is open at a time. If a second key message arrives before the first one's frame is
  // queued, it shares the record, and the read time remains that of the first.
  if (services_.timings() && !keyTiming_) {
    keyTiming_ = std::make_shared<KeyTiming>();
    keyTiming_->game = game_->id();
    keyTiming_->read = now;
  }
  for (const console::window::KeyPress& key : *keys) {
    // Each key of a message takes its own share at the same moment. Keys before the one that
    // exceeds the limit have already gone to the game.
    if (!keyRate_.take(now)) {
      return fail("a flood of keys (more than " +
                  std::to_string(static_cast<int>(services_.limits().keysPerSecond)) +
                  " a second)");
    }
    game_->key(key, keyTiming_);
  }
}

void WebSocketSession::sendFrame(const std::shared_ptr<const std::string>& bytes) {
  if (left_ || closing_) return;
  Outgoing frame(false, bytes);
  // A frame that comes before the present leaves the record waiting. Moving it out empties
  // keyTiming_, so the next key message opens a new one.
  if (keyTiming_ && keyTiming_->presented) frame.timing = std::move(keyTiming_);
  if (!queue_.push(frame)) {
    if (role_ == Role::play) {
      return fail("a slow client: more than " + std::to_string(queue_.bytes()) + " bytes unsent");
    }
    // Behind: whatever was dropped, one whole screen of now puts the watcher right.
    if (watched_) queue_.replaceWaiting({false, watched_->wholeScreen()});
  }
  writeNext();
}

void WebSocketSession::sendEvent(const std::string& json) {
  if (left_ || closing_) return;
  enqueue({true, std::make_shared<const std::string>(json)});
}

void WebSocketSession::enqueue(const Outgoing& message) {
  // Events are few and small: a lobby client or a player too slow for them is dropped.
  if (!queue_.push(message)) {
    if (role_ == Role::watch) {
      // For a watcher the event takes the place of the messages still waiting, instead of ending
      // the connection.
      queue_.replaceWaiting(message);
    } else {
      return fail("a slow client: its queue is full");
    }
  }
  writeNext();
}

void WebSocketSession::writeNext() {
  // A WebSocket stream allows one write at a time; a message queued meanwhile is picked up when
  // written calls back here.
  if (left_ || queue_.writing()) return;
  if (queue_.empty()) {
    // The close handshake waits until the queue is empty, so a last event such as an error still
    // reaches the client.
    if (closing_) {
      ws_.async_close(websocket::close_code::normal,
                      [self = shared_from_this()](const beast::error_code&) {});
    }
    return;
  }
  const Outgoing& message = queue_.startWriting();
  // A record exists only when timings are on, so the pointer needs no test here.
  if (message.timing) services_.timings()->frameWritten(*message.timing);
  // The stream keeps this setting between messages, so it is set anew for each: text for events,
  // binary for frames.
  ws_.text(message.text);
  writeDeadline_.expires_after(services_.limits().writeTimeout);
  writeDeadline_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
    const std::shared_ptr<WebSocketSession> self = weak.lock();
    if (!error && self) self->fail("a slow client: a message not taken within the time");
  });
  // The handler holds the bytes, since the buffer only points at them and must stay valid until
  // the write ends.
  ws_.async_write(asio::buffer(*message.bytes),
                  [self = shared_from_this(), keep = message.bytes](
                      const beast::error_code& error, size_t) { self->written(error); });
}

void WebSocketSession::written(const beast::error_code& error) {
  writeDeadline_.cancel();
  // Frees the writing slot first; otherwise writeNext would return at once and the queue would
  // stall.
  queue_.finishWriting();
  if (error) {
    ticket_->setEnding("dropped: " + error.message());
    return;  // the read fails too, and leaves
  }
  writeNext();
}

void WebSocketSession::closeAfterSending(const std::string& why) {
  // The first reason stands: later calls change neither the ending nor the state.
  if (closing_ || left_) return;
  ticket_->setEnding(why);
  closing_ = true;
  writeNext();
}

void WebSocketSession::serverClosing() {
  if (left_) return;
  // The event must come before closeAfterSending, because once closing_ is set sendEvent drops
  // what it is given.
  sendEvent(eventJson("closing"));
  closeAfterSending("the server stops");
}

// Unlike closeAfterSending, this gives up whatever is still queued. It does not call leave itself:
// the read that is pending, or the next one, fails and does so.
void WebSocketSession::fail(const std::string& why) {
  ticket_->setEnding(why);
  closing_ = true;
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

void WebSocketSession::leave() {
  if (left_) return;
  // Set before anything is told of the departure, so a frame or event sent back during these calls
  // is ignored.
  left_ = true;
  writeDeadline_.cancel();
  firstMessageDeadline_.cancel();
  if (game_) {
    game_->playerLeft(this);
    game_.reset();
  }
  if (watched_) {
    watched_->removeWatcher(this);
    watched_.reset();
  }
  if (role_ == Role::lobby) services_.leaveLobby(this);
  // The raw pointer is still good here because leave runs only from onRead, whose handler holds
  // the session.
  services_.closed(this);
}

}  // namespace server
