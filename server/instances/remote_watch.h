// A game that runs on another instance, as this instance's watchers of it see it. The instance
// running it publishes each frame with its stream (one per run of the game: a game resumed
// elsewhere starts a new one) and its sequence number, and answers a request for the screen with
// a whole screen tagged with the number of the last frame it holds. Frames before the first whole
// screen, or older than it, are dropped; a gap (a message lost on the way) or a new stream means
// the screen is unknown until the next whole screen, which is asked for again. The screen is
// rebuilt here from the frames, so that a watcher who joins, or falls behind, is sent it at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/window/window_protocol.h"
#include "server/watchable.h"

namespace server::instances {

// One message on a game's channel.
struct GameMessage {
  enum class Kind : char { frame = 'F', screen = 'S', ended = 'E' };
  Kind kind = Kind::frame;
  uint64_t stream = 0;
  uint64_t sequence = 0;
  std::string bytes;  // the program messages, as the game's own clients are sent them
};
std::string encodeGameMessage(const GameMessage& message);
// nullopt when `payload` is not one.
std::optional<GameMessage> decodeGameMessage(const std::string& payload);

class RemoteWatch : public Watchable {
 public:
  // `askForScreen()` asks the game's instance for a whole screen.
  RemoteWatch(std::string game, std::function<void()> askForScreen);

  void addWatcher(const std::shared_ptr<GameClient>& watcher) override;
  void removeWatcher(const GameClient* watcher) override;
  std::shared_ptr<const std::string> wholeScreen() const override;

  // A message from the game's channel.
  void take(const GameMessage& message);
  // The game is over (or gone): the watchers are told and closed.
  void end();

  const std::string& game() const { return game_; }
  bool synced() const { return synced_; }
  size_t watchers() const { return watchers_.size(); }

 private:
  void lost();
  void forward(const std::shared_ptr<const std::string>& bytes);
  void applyPresents(const std::string& bytes);

  std::string game_;
  std::function<void()> askForScreen_;
  std::vector<std::shared_ptr<GameClient>> watchers_;
  console::window::Cells cells_{};
  uint8_t cursorRow_ = 1;
  uint8_t cursorCol_ = 1;
  bool cursorShown_ = false;
  bool synced_ = false;
  uint64_t stream_ = 0;
  uint64_t sequence_ = 0;
};

}  // namespace server::instances
