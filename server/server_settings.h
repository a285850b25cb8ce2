// The server's settings: its command line, with the limits it keeps to (built in; the grace
// period alone is a setting of the command line).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/accounts/account_settings.h"

namespace server {

struct Limits {
  std::chrono::seconds grace{600};              // a player's place kept after a drop
  int connectionsPerAddress = 64;               // open connections of one address
  size_t maxConnections = 4096;                 // open connections in all
  size_t maxGames = 2000;                       // games in progress
  uid_t firstGameUid = 200000;                  // as root, games run as this id and on
  double keysPerSecond = 30;                    // a play connection's rate of keys ...
  double keyBurst = 120;                        // ... and the burst it may send at once
  double gameStartsPerSecond = 0.1;             // new games of one address ...
  double gameStartBurst = 20;                   // ... and how many at once
  size_t maxClientMessage = 1024;               // bytes of one message from a client
  size_t playerQueueBytes = 4 << 20;            // unsent bytes before a player is dropped
  size_t watcherQueueBytes = 256 << 10;         // unsent bytes before a watcher is resent
  std::chrono::seconds requestTimeout{10};      // to send a request's header
  std::chrono::seconds writeTimeout{20};        // for a client to take one message
  std::chrono::seconds handshakeTimeout{10};    // for a WebSocket's first message
  double programBytesPerSecond = 1 << 20;       // a game's output before it floods ...
  double programByteBurst = 2 << 20;            // ... with what it may send at once
  double programCpuShare = 0.5;                 // a game's share of a core before it spins
  std::chrono::seconds misbehaviourWindow{10};  // over which the processor share is judged
  std::chrono::seconds shutdownTimeout{5};      // for clients to be told at a shutdown
};

struct ServerSettings {
  std::string host = "127.0.0.1";
  unsigned short port = 0;
  std::filesystem::path state;
  std::filesystem::path site;
  std::filesystem::path programs;
  std::filesystem::path texts;
  // Behind a proxy on this host (nginx), a connection from a loopback address speaks for the
  // client its X-Real-IP header names, and is limited as that client's.
  bool behindProxy = false;
  // --db: a postgresql:// URL; empty for the embedded database, STATE/iskarn.sqlite.
  std::string database;
  // Several instances: this one's name (the host name unless told), the directory of the games
  // every instance reads (the state directory unless told), Redis for the lobby and watching
  // across instances, and how long a game's lease lasts unrenewed.
  std::string instance;
  std::filesystem::path shared;
  std::string redis;
  std::chrono::seconds lease{10};
  // For debugging: each key's times through the server and the event loop's lateness
  // (timing_log.h).
  std::filesystem::path timings;
  // The event loop at the lowest real-time priority (its games not), so that a crowd of games
  // waking at once on few cores never holds up the clients of every other game.
  bool realtime = false;
  Limits limits;
  accounts::AccountSettings accounts;

  // Where the database is, as server::store::openDatabase takes it.
  std::string databaseWhere() const { return database.empty() ? state.string() : database; }
};

// The settings from the command line; nullopt with `error` set (a usage message) when it is
// wrong, with `help` set when it asks for the usage.
std::optional<ServerSettings> parseSettings(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& ownDirectory,
                                            std::string& error, bool& help);

extern const char kUsage[];

// Whether `name` may name an instance: 1 to 32 letters, digits, '-', '_' or '.' (it goes into
// URLs and into the database as it is).
bool isInstanceName(const std::string& name);

}  // namespace server
