// What a watcher's connection sees of a game: a game of this server, or one that runs on another
// instance and is relayed here. A watcher is sent the whole screen, then the same frames as the
// game's other clients; a watcher that falls behind is sent the whole screen of now instead.
#pragma once

#include <memory>
#include <string>

#include "server/game_client.h"

namespace server {

class Watchable {
 public:
  virtual ~Watchable() = default;
  virtual void addWatcher(const std::shared_ptr<GameClient>& watcher) = 0;
  virtual void removeWatcher(const GameClient* watcher) = 0;
  // The screen as one whole-screen present.
  virtual std::shared_ptr<const std::string> wholeScreen() const = 0;
};

}  // namespace server
