/*
 * Holds the SQL behind the hall and the chronicles. A game's records go through keepAppended,
 * which in one transaction drops those already stored, stores the recording once, adds a hall row
 * for each record that parses and writes the account's chronicle anew. The hall's rows keep their
 * text as UTF-8, while chronicle and recording stay the game's own bytes. replaceChronicle changes
 * the chronicle alone and adds no hall row; it and accountHasGame open no transaction, so a caller
 * that needs both as one step must wrap them.
 */
#include "server/hall/hall_store.h"

#include "console/core/cp437.h"
#include "server/hall/chronicle_records.h"

namespace server::hall {
namespace {

using store::Bytes;
using store::Database;
using store::Row;
using store::Value;

// The row lock of the account's chronicle, taken first: a second transaction of the same
// account waits here and then reads what the first one wrote.
std::vector<std::string> lockedChronicleLines(Database& db, int64_t accountId, int64_t now) {
  // Setting `updated` to itself changes nothing but still locks the row, which DO NOTHING would
  // not. An account without a chronicle gets an empty one, so that there is a row to lock.
  db.execute(
      "INSERT INTO chronicles (account_id, chronicle, updated) VALUES ($1, $2, $3) "
      "ON CONFLICT (account_id) DO UPDATE SET updated = chronicles.updated",
      {accountId, Bytes{""}, now});
  const std::vector<Row> rows =
      db.query("SELECT chronicle FROM chronicles WHERE account_id = $1", {accountId});
  return rows.empty() ? std::vector<std::string>{} : chronicleLines(rows[0].text(0));
}

// `occurrence` tells equal lines of one game apart: with one row stored, occurrence 1 is taken as
// kept and occurrence 2 as new. A batch can so be sent again without doubling its rows.
bool alreadyInHall(Database& db, const std::string& gameId, const std::string& line,
                   int occurrence) {
  const std::vector<Row> rows =
      db.query("SELECT COUNT(*) FROM hall WHERE game_id = $1 AND line = $2", {gameId, line});
  return !rows.empty() && rows[0].integer(0) >= occurrence;
}

// Reads by position, so the columns of topOfHall's SELECT must keep this order.
HallRow hallRowOf(const Row& row) {
  HallRow out;
  out.id = row.integer(0);
  out.player = row.text(1);
  out.name = row.text(2);
  out.characterType = row.text(3);
  out.rating = row.integer(4);
  out.turns = row.integer(5);
  out.treasure = row.real(6);
  out.experience = row.real(7);
  out.alive = row.integer(8) != 0;
  out.cause = row.text(9);
  out.ended = row.integer(10);
  return out;
}

}  // namespace

std::string chronicleTextUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    // The cast matters where char is signed: byte 0x82 would be negative there and pass as ASCII.
    const auto code = static_cast<uint8_t>(c);
    if (code < 0x80) {
      out += c;
    } else {
      out += code == 255 ? console::utf8Of(U'\u00A0') : console::cp437Utf8(code);
    }
  }
  return out;
}

std::string accountChronicle(Database& db, int64_t accountId) {
  const std::vector<Row> rows =
      db.query("SELECT chronicle FROM chronicles WHERE account_id = $1", {accountId});
  return rows.empty() || rows[0].isNull(0) ? "" : rows[0].text(0);
}

std::vector<int64_t> keepAppended(Database& db, const AppendedByGame& appended) {
  return db.transaction([&] {
    std::vector<int64_t> ids;
    std::vector<const AppendedRecord*> fresh;
    for (const AppendedRecord& record : appended.records) {
      if (!alreadyInHall(db, appended.gameId, chronicleTextUtf8(record.line), record.occurrence)) {
        fresh.push_back(&record);
      }
    }
    if (fresh.empty()) return ids;
    // The lock lasts until the transaction ends, so no other game of the account can change these
    // lines before the UPDATE below.
    std::vector<std::string> held = lockedChronicleLines(db, appended.accountId, appended.now);
    const std::vector<Row> recording = db.query(
        "INSERT INTO recordings (game_id, recording, created) VALUES ($1, $2, $3) RETURNING id",
        {appended.gameId, Bytes{appended.recording}, appended.now});
    // One recording serves all the rows of the batch, so it is stored before them.
    const int64_t recordingId = recording.at(0).integer(0);
    std::vector<std::string> lines;
    for (const AppendedRecord* record : fresh) {
      lines.push_back(record->line);
      const std::optional<ChronicleRecord> parsed = parseRecord(record->line);
      // A line the game's reader cannot take is kept in the chronicle but shown in no hall.
      if (!parsed) continue;
      const std::vector<Row> row = db.query(
          "INSERT INTO hall (account_id, player, line, name, character_type, rating, turns, "
          "treasure, experience, alive, cause, recording_id, game_id, ended) VALUES "
          "($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) RETURNING id",
          {appended.accountId, appended.player, chronicleTextUtf8(parsed->line),
           chronicleTextUtf8(parsed->name), chronicleTextUtf8(parsed->characterType),
           parsed->rating, parsed->turns, parsed->treasure, parsed->experience,
           int64_t{parsed->alive() ? 1 : 0},
           parsed->alive() ? std::string() : chronicleTextUtf8(parsed->cause), recordingId,
           appended.gameId, appended.now});
      ids.push_back(row.at(0).integer(0));
    }
    db.execute("UPDATE chronicles SET chronicle = $2, updated = $3 WHERE account_id = $1",
               {appended.accountId, Bytes{chronicleBytes(latestRecords(std::move(held), lines))},
                appended.now});
    return ids;
  });
}

std::vector<HallRow> topOfHall(Database& db, const HallQuery& query) {
  // The filters are chosen among fixed texts; every value the caller gave is a parameter.
  std::string sql =
      "SELECT id, player, name, character_type, rating, turns, treasure, experience, alive, "
      "cause, ended FROM hall WHERE ($1 = '' OR character_type = $1) AND ($2 = '' OR account_id "
      "IN (SELECT id FROM accounts WHERE name_key = $2)) ORDER BY rating DESC, id LIMIT $3 OFFSET "
      "$4";
  // One row beyond the page is asked for: a limit of 20 fetches up to 21, and hallJson turns the
  // extra one into `more`. The id in the ORDER BY settles equal ratings, so pages follow one fixed
  // order.
  const std::vector<Row> rows =
      db.query(sql, {query.characterType, query.player, query.limit + 1, query.offset});
  std::vector<HallRow> out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.push_back(hallRowOf(row));
  return out;
}

std::optional<std::string> hallRecording(Database& db, int64_t hallId) {
  const std::vector<Row> rows = db.query(
      "SELECT recordings.recording FROM hall JOIN recordings ON recordings.id = "
      "hall.recording_id WHERE hall.id = $1",
      {hallId});
  // The join also gives no row when the hall row has no matching recording.
  if (rows.empty()) return std::nullopt;
  return rows[0].text(0);
}

// A lease that ends in this very second still counts as a running game.
bool accountHasGame(Database& db, int64_t accountId, int64_t now) {
  return !db.query("SELECT 1 FROM games WHERE account_id = $1 AND lease_until >= $2 LIMIT 1",
                   {accountId, now})
              .empty();
}

// Overwrites the whole chronicle, without the merging keepAppended does; the bytes are not checked
// here, so the caller must have done it.
void replaceChronicle(Database& db, int64_t accountId, const std::string& bytes, int64_t now) {
  db.execute(
      "INSERT INTO chronicles (account_id, chronicle, updated) VALUES ($1, $2, $3) "
      "ON CONFLICT (account_id) DO UPDATE SET chronicle = excluded.chronicle, updated = "
      "excluded.updated",
      {accountId, Bytes{bytes}, now});
}

}  // namespace server::hall
