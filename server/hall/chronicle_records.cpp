/*
 * Turns the bytes of a chronicle into records, and lines back into bytes. parseChronicle cuts the
 * file with chronicleLines and reads each line with parseRecord; chronicleBytes goes the other way
 * from the kept lines, not from the fields, so a record is written back unchanged.
 */
#include "server/hall/chronicle_records.h"

#include <cmath>

#include "console/files/field_reader.h"

namespace server::hall {

std::vector<std::string> chronicleLines(std::string_view bytes) {
  const size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const size_t lineEnd = bytes.find("\r\n");
    lines.emplace_back(bytes.substr(0, lineEnd));
    // Without a line end, substr has already taken all the rest: "A", CR LF, "B" gives "A" and
    // "B".
    if (lineEnd == std::string_view::npos) break;
    bytes.remove_prefix(lineEnd + 2);
  }
  return lines;
}

std::optional<ChronicleRecord> parseRecord(std::string_view line) {
  console::FieldReader reader(std::string(line) + "\r\n");
  // Set by any item that fails; reading goes on with "" or 0, and the line is judged once at the
  // end.
  bool bad = false;
  const auto text = [&](std::string& into) {
    const std::optional<std::string> field = reader.readString();
    if (!field) bad = true;
    into = field.value_or("");
  };
  // The value comes as a float, exact for whole numbers up to 16777216 and so for the 9999999 that
  // an import may hold.
  const auto number = [&]() -> double {
    bool invalid = false;
    const std::optional<float> value = reader.readNumber(invalid);
    if (!value || invalid) bad = true;
    return value.value_or(0.0f);
  };
  const auto whole = [&]() { return static_cast<int64_t>(std::llround(number())); };
  ChronicleRecord record;
  record.line = std::string(line);
  // Each call takes the next item from the reader, so these statements must stay in file order.
  text(record.name);
  text(record.characterType);
  record.rating = whole();
  record.turns = whole();
  record.treasure = number();
  record.experience = number();
  record.combatStrength = number();
  record.psyPower = number();
  record.hasIskarn = whole() == 1;
  record.stones = whole();
  record.hasHelm = whole() == 1;
  text(record.cause);
  record.stamina = number();
  record.typeKey = whole();
  record.seed = whole();
  // A line holds one record: anything left over means it was not one written by the game.
  if (bad || !reader.atEnd()) return std::nullopt;
  return record;
}

std::vector<ChronicleRecord> parseChronicle(std::string_view bytes) {
  std::vector<ChronicleRecord> records;
  for (const std::string& line : chronicleLines(bytes)) {
    if (std::optional<ChronicleRecord> record = parseRecord(line)) {
      records.push_back(std::move(*record));
    }
  }
  return records;
}

std::string chronicleBytes(const std::vector<std::string>& lines) {
  if (lines.empty()) return "";
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes + '\x1a';
}

}  // namespace server::hall
