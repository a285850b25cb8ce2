// The records of a chronicle file (ISKARN90.LOG) as the hall keeps them: each record's line as
// the game wrote it (without its CR LF) and its fields read with the game's item syntax. Pure:
// works on the file's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::hall {

// The most records a chronicle written by the game holds; the oldest go first.
constexpr size_t kChronicleRecords = 9;

struct ChronicleRecord {
  std::string line;  // as written, without CR LF
  std::string name;
  std::string characterType;
  int64_t rating = 0;
  int64_t turns = 0;
  double treasure = 0;
  double experience = 0;
  double combatStrength = 0;
  double psyPower = 0;
  bool hasIskarn = false;
  int64_t stones = 0;
  bool hasHelm = false;
  std::string cause;  // a single blank for a living character
  double stamina = 0;
  int64_t typeKey = 0;
  int64_t seed = 0;
  // Dead when written: combat strength or stamina at 0 or below (the cause is then kept).
  bool alive() const { return combatStrength > 0 && stamina > 0; }
};

// The file's lines up to its end byte 26 (or its end), each without its CR LF; a last line
// without a line end is kept as it is.
std::vector<std::string> chronicleLines(std::string_view bytes);

// One line read as the game reads a record: fifteen items, the 1st, 2nd and 12th as texts, the
// others as numbers. nullopt when the line holds fewer items or a number item is no number.
std::optional<ChronicleRecord> parseRecord(std::string_view line);

// Every record of the file; the lines that are no record are left out.
std::vector<ChronicleRecord> parseChronicle(std::string_view bytes);

// The bytes of a chronicle holding `lines`, as the game writes one: each line with CR LF and an
// end byte 26; an empty file for no line, as a new disk has.
std::string chronicleBytes(const std::vector<std::string>& lines);

}  // namespace server::hall
