/*
 * Lets players on one instance watch games that run on another, by way of Redis channels: one for
 * the lobby, one per game for its frames, one per game for requests. For games run here, owned_
 * counts frames and remembers who asked, and frames are published while those requests are recent.
 * For games run elsewhere, relays_ holds one RemoteWatch per game, fed by deliver(). The two sides
 * meet in ask() and screenRequested(), and tick() repeats the requests that keep the frames
 * coming.
 */
#include "server/instances/instance_bus.h"

#include <algorithm>
#include <sstream>

#include "server/token.h"

namespace server::instances {
namespace {

constexpr char kLobby[] = "iskarn:lobby";
constexpr char kGamePrefix[] = "iskarn:game:";
constexpr char kRequestPrefix[] = "iskarn:screen-request:";
// An instance not heard from for this long has stopped: its lobby lines go.
constexpr auto kInstanceSilence = std::chrono::seconds(5);
// A game's frames go out this long after the last word of a watcher elsewhere ...
constexpr auto kWatchedFor = std::chrono::seconds(10);
// ... who says it every so often.
constexpr auto kTick = std::chrono::seconds(2);
// A game watched here that no instance has listed for this long is over for its watchers.
constexpr auto kUnlistedEnd = std::chrono::seconds(30);
// Redis messages waiting to go out; past it, frames are dropped (and whole screens asked for).
constexpr size_t kPublisherQueueBytes = 8 << 20;

// A field of a lobby line: its separators would break the line.
std::string field(std::string text) {
  // A tab inside a name would give the row six fields, and lobbyHeard() drops a row that has not
  // exactly five.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
  return text;
}

// getline gives no empty last part: "a\nb\n" is two parts and "" is none, while empty parts in the
// middle are kept. The closing newline of a lobby message therefore adds no row.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

}  // namespace

// One pattern catches the requests for every game, and screenRequested() passes over those not run
// here. The channel of a single game is subscribed to in watch(), when someone wants it.
InstanceBus::InstanceBus(asio::io_context& io, const RedisAddress& address, std::string instance,
                         ScreenOf screenOf)
    : io_(io),
      instance_(std::move(instance)),
      screenOf_(std::move(screenOf)),
      publisher_(address, kPublisherQueueBytes),
      streams_(std::random_device{}()),
      ticker_(io),
      subscriber_(io, address, {std::string(kRequestPrefix) + "*"},
                  [this](const std::string& channel, const std::string& payload) {
                    deliver(channel, payload);
                  }) {
  subscriber_.subscribe(kLobby);
  tick();
}

InstanceBus::Owned& InstanceBus::owned(const std::string& game) {
  auto [at, added] = owned_.try_emplace(game);
  // A game erased and seen again starts under a new random number, which sets its frames apart
  // from the earlier run's. Setting the low bit turns 6 into 7 and leaves 7 as it is.
  if (added) at->second.stream = streams_() | 1;  // never 0, which no stream is
  return at->second;
}

void InstanceBus::gameFrame(const std::string& game,
                            const std::shared_ptr<const std::string>& bytes) {
  Owned& state = owned(game);
  // Counted even when nobody elsewhere watches, so that the number sent with a whole screen later
  // on still tells how far the game has come.
  ++state.sequence;
  if (Clock::now() >= state.watchedUntil) return;
  publisher_.publish(kGamePrefix + game, encodeGameMessage({GameMessage::Kind::frame, state.stream,
                                                            state.sequence, *bytes}));
}

void InstanceBus::gameEnded(const std::string& game) {
  const auto found = owned_.find(game);
  if (found == owned_.end()) return;
  if (Clock::now() < found->second.watchedUntil) {
    publisher_.publish(kGamePrefix + game,
                       encodeGameMessage({GameMessage::Kind::ended, found->second.stream,
                                          found->second.sequence, ""}));
  }
  owned_.erase(found);
}

// Unlike gameEnded(), publishes nothing: watchers elsewhere are not told that the game is over.
void InstanceBus::gameMoved(const std::string& game) { owned_.erase(game); }

int InstanceBus::watchersElsewhere(const std::string& game) const {
  const auto found = owned_.find(game);
  if (found == owned_.end()) return 0;
  const auto now = Clock::now();
  int count = 0;
  for (const auto& [instance, heard] : found->second.watchers) {
    // Counts from instances gone quiet are left out: 2 watchers heard of 3 seconds ago and 1 heard
    // of 12 seconds ago make 2.
    if (now - heard.second < kWatchedFor) count += heard.first;
  }
  return count;
}

void InstanceBus::deliver(const std::string& channel, const std::string& payload) {
  const std::string_view name(channel);
  if (name == kLobby) return lobbyHeard(payload);
  if (name.starts_with(kRequestPrefix)) {
    // sizeof counts the closing zero, hence the 1 taken off. The id comes from a channel name that
    // any publisher can choose, so its form is checked before use.
    const std::string game(name.substr(sizeof kRequestPrefix - 1));
    if (looksLikeGameId(game)) screenRequested(game, payload);
    return;
  }
  if (name.starts_with(kGamePrefix)) {
    const auto relay = relays_.find(std::string(name.substr(sizeof kGamePrefix - 1)));
    // Messages can still arrive after tick() has dropped the relay; they are ignored.
    if (relay == relays_.end()) return;
    if (const std::optional<GameMessage> message = decodeGameMessage(payload)) {
      relay->second.watch->take(*message);
    }
  }
}

void InstanceBus::screenRequested(const std::string& game, const std::string& payload) {
  const std::shared_ptr<const std::string> screen = screenOf_(game);
  if (!screen) return;  // a game of another instance
  const std::vector<std::string> words = splitAt(payload, ' ');
  // The form is "screen b 3" or "keep b 3": the instance b has 3 watchers. An instance name must
  // hold no space, or its requests have four words and are dropped.
  if (words.size() != 3 || (words[0] != "screen" && words[0] != "keep")) return;
  Owned& state = owned(game);
  const auto now = Clock::now();
  state.watchedUntil = now + kWatchedFor;
  // Replaces what this instance said before, so repeated requests do not add up.
  state.watchers[words[1]] = {std::atoi(words[2].c_str()), now};
  if (words[0] != "screen") return;
  // The screen carries the number of the last frame counted, which places it among the frames on
  // the same channel.
  publisher_.publish(kGamePrefix + game, encodeGameMessage({GameMessage::Kind::screen, state.stream,
                                                            state.sequence, *screen}));
}

void InstanceBus::publishLobby(const std::vector<LobbyLine>& lines) {
  // The first row names the sender, the others are games. With no games the name still goes out,
  // which shows the instance is alive and clears its earlier lines.
  std::string text = instance_ + "\n";
  for (const LobbyLine& line : lines) {
    text += field(line.game) + "\t" + field(line.character) + "\t" + field(line.screen) + "\t" +
            std::to_string(line.idleSeconds) + "\t" + std::to_string(line.watchers) + "\n";
  }
  publisher_.publish(kLobby, std::move(text));
}

void InstanceBus::lobbyHeard(const std::string& payload) {
  const std::vector<std::string> rows = splitAt(payload, '\n');
  // This instance subscribes to the channel it publishes on, so its own message comes back and is
  // skipped here.
  if (rows.empty() || rows[0] == instance_) return;
  Heard heard{Clock::now(), {}};
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> fields = splitAt(rows[i], '\t');
    if (fields.size() != 5 || !looksLikeGameId(fields[0])) continue;
    LobbyLine line;
    line.game = fields[0];
    line.character = fields[1];
    line.screen = fields[2];
    line.idleSeconds = std::atol(fields[3].c_str());
    line.watchers = std::atoi(fields[4].c_str());
    heard.lines.push_back(std::move(line));
  }
  for (const LobbyLine& line : heard.lines) {
    // Keeps the relay from being ended as unlisted in tick().
    if (auto relay = relays_.find(line.game); relay != relays_.end()) {
      relay->second.lastListed = heard.when;
    }
  }
  // The new list replaces the old one whole, so a game missing from it is gone from the lobby.
  heard_[rows[0]] = std::move(heard);
}

std::vector<LobbyLine> InstanceBus::otherLines() const {
  std::vector<LobbyLine> lines;
  const auto now = Clock::now();
  for (const auto& [instance, heard] : heard_) {
    if (now - heard.when > kInstanceSilence) continue;
    lines.insert(lines.end(), heard.lines.begin(), heard.lines.end());
  }
  return lines;
}

bool InstanceBus::listed(const std::string& game) const {
  for (const LobbyLine& line : otherLines()) {
    if (line.game == game) return true;
  }
  return false;
}

std::shared_ptr<Watchable> InstanceBus::watch(const std::string& game) {
  if (!looksLikeGameId(game)) return nullptr;
  // Watchers of one game share a relay, so its frames cross Redis once for this instance.
  if (auto relay = relays_.find(game); relay != relays_.end()) return relay->second.watch;
  if (!listed(game)) return nullptr;
  auto watch = std::make_shared<RemoteWatch>(game, [this, game] {
    // The watch is looked up at each call and not captured: a watch whose own callback held it
    // would never be freed.
    const auto relay = relays_.find(game);
    ask(game, true, relay == relays_.end() ? 0 : relay->second.watch->watchers());
  });
  relays_[game] = {watch, Clock::now()};
  subscriber_.subscribe(kGamePrefix + game);
  // Asked once the watcher is added (the subscription is on its way meanwhile); a request that
  // goes before the subscription is asked again at the next tick.
  asio::post(io_, [this, game] {
    const auto relay = relays_.find(game);
    if (relay != relays_.end()) ask(game, true, relay->second.watch->watchers());
  });
  return watch;
}

void InstanceBus::ask(const std::string& game, bool screen, size_t watchers) {
  publisher_.publish(kRequestPrefix + game, std::string(screen ? "screen " : "keep ") + instance_ +
                                                " " + std::to_string(watchers));
}

void InstanceBus::tick() {
  const auto now = Clock::now();
  for (auto relay = relays_.begin(); relay != relays_.end();) {
    RemoteWatch& watch = *relay->second.watch;
    if (watch.watchers() == 0 || now - relay->second.lastListed > kUnlistedEnd) {
      // The watch is ended and the channel left before the erase, which destroys the key and may
      // free the watch.
      watch.end();
      subscriber_.unsubscribe(kGamePrefix + relay->first);
      relay = relays_.erase(relay);
      continue;
    }
    // Sent every 2 seconds against the 10 that a request lasts, so a few lost messages do not stop
    // the frames. A watch out of step asks for the whole screen again, the others just for more
    // frames.
    ask(relay->first, !watch.synced(), watch.watchers());
    ++relay;
  }
  // otherLines() hides an instance after 5 seconds of silence; its entry is kept until 50, then
  // removed so that the map does not grow with instances long gone.
  std::erase_if(
      heard_, [now](const auto& entry) { return now - entry.second.when > 10 * kInstanceSilence; });
  ticker_.expires_after(kTick);
  ticker_.async_wait([this](const boost::system::error_code& error) {
    if (!error) tick();
  });
}

}  // namespace server::instances
