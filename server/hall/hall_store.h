// The hall of fame and the accounts' chronicles in the database. One transaction takes what a
// game appended to its chronicle: its records into the hall (a record a resumed game appends
// again is kept once), the game's recording so far, and the account's chronicle with the
// records appended to what it holds by then (so two games of one account keep both theirs),
// cut to the latest nine. Every function runs on a database worker, never on the event loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/hall/hall_rows.h"
#include "server/hall/new_records.h"
#include "server/store/database.h"

namespace server::hall {

// The chronicle's texts are code page 437 bytes; the database's are UTF-8: bytes beyond ASCII
// become their glyphs (255 the no-break space), so that no two bytes share one.
std::string chronicleTextUtf8(std::string_view bytes);

// An account's chronicle file as the database holds it ("" for an account with none yet).
std::string accountChronicle(store::Database& db, int64_t accountId);

struct AppendedByGame {
  int64_t accountId = 0;
  std::string player;  // the account's name
  std::string gameId;
  std::vector<AppendedRecord> records;
  std::string recording;  // the game's recording file so far
  int64_t now = 0;        // epoch seconds
};
// The one transaction of a game's chronicle write; the hall ids of the records kept (none when
// every record was in the hall already, and then nothing is written).
std::vector<int64_t> keepAppended(store::Database& db, const AppendedByGame& appended);

// The rows by rating, the earliest first among equals; at most limit + 1, so that the caller
// knows whether another page follows.
std::vector<HallRow> topOfHall(store::Database& db, const HallQuery& query);

// The recording of the game a hall row came from, as it was when the record was written.
std::optional<std::string> hallRecording(store::Database& db, int64_t hallId);

// Whether a game of the account holds a lease now (on any instance).
bool accountHasGame(store::Database& db, int64_t accountId, int64_t now);

// Replaces the account's chronicle (a file chronicleFault takes).
void replaceChronicle(store::Database& db, int64_t accountId, const std::string& bytes,
                      int64_t now);

}  // namespace server::hall
