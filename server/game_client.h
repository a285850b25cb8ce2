// A connection that shows a game (its player or a watcher), as the game sees it: it is handed the
// programs' messages and the events, and may be told to go.
#pragma once

#include <memory>
#include <string>

namespace server {

class GameClient {
 public:
  virtual ~GameClient() = default;
  // Binary: one or more whole program messages, the same bytes for every client of the game.
  virtual void sendFrame(const std::shared_ptr<const std::string>& bytes) = 0;
  // Text: an event.
  virtual void sendEvent(const std::string& json) = 0;
  // Sends what is queued, then closes the connection.
  virtual void closeAfterSending(const std::string& why) = 0;
};

}  // namespace server
