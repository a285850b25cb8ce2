// What this instance says to the others over Redis, and hears from them:
//   iskarn:lobby                  each instance's lobby lines, every second (its heartbeat too)
//   iskarn:game:<id>              the frames of game <id>, published by the instance running it
//                                 only while someone elsewhere watches it (see remote_watch.h)
//   iskarn:screen-request:<id>    "screen NAME N" (send me the whole screen) or "keep NAME N"
//                                 (still watching), from instance NAME with N watchers of it
// Game ids are checked for the server's own form before they become part of a channel's name.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "server/beast.h"
#include "server/instances/redis_address.h"
#include "server/instances/redis_publisher.h"
#include "server/instances/redis_subscriber.h"
#include "server/instances/remote_watch.h"
#include "server/json_text.h"
#include "server/watchable.h"

namespace server::instances {

class InstanceBus {
 public:
  using Clock = std::chrono::steady_clock;
  // The whole screen of a game of this instance; null when it runs none of that id.
  using ScreenOf = std::function<std::shared_ptr<const std::string>(const std::string& game)>;

  InstanceBus(asio::io_context& io, const RedisAddress& address, std::string instance,
              ScreenOf screenOf);

  // A game of this instance sent a frame to its clients / has ended.
  void gameFrame(const std::string& game, const std::shared_ptr<const std::string>& bytes);
  void gameEnded(const std::string& game);
  // A game of this instance went to another: its watchers elsewhere follow it there.
  void gameMoved(const std::string& game);
  // How many watch game `game` of this instance from elsewhere.
  int watchersElsewhere(const std::string& game) const;

  // This instance's lobby lines (sent every second: the instances know each other alive by it).
  void publishLobby(const std::vector<LobbyLine>& lines);
  // The lines of the other instances heard from lately.
  std::vector<LobbyLine> otherLines() const;

  // Game `game` of another instance, to watch here; null when no instance lists it.
  std::shared_ptr<Watchable> watch(const std::string& game);

 private:
  struct Owned {
    uint64_t stream = 0;
    uint64_t sequence = 0;
    Clock::time_point watchedUntil{};
    std::map<std::string, std::pair<int, Clock::time_point>> watchers;  // of each instance
  };
  struct Heard {
    Clock::time_point when;
    std::vector<LobbyLine> lines;
  };
  struct Relay {
    std::shared_ptr<RemoteWatch> watch;
    Clock::time_point lastListed;
  };
  void deliver(const std::string& channel, const std::string& payload);
  void screenRequested(const std::string& game, const std::string& payload);
  void lobbyHeard(const std::string& payload);
  Owned& owned(const std::string& game);
  void ask(const std::string& game, bool screen, size_t watchers);
  void tick();
  bool listed(const std::string& game) const;

  asio::io_context& io_;
  std::string instance_;
  ScreenOf screenOf_;
  RedisPublisher publisher_;
  std::map<std::string, Owned> owned_;
  std::map<std::string, Heard> heard_;  // of each other instance
  std::map<std::string, Relay> relays_;
  std::mt19937_64 streams_;
  asio::steady_timer ticker_;
  // Last: its thread posts to the members above.
  RedisSubscriber subscriber_;
};

}  // namespace server::instances
