/*
 * Judges whether bytes offered for import are a chronicle, and puts the reason in words when they
 * are not. chronicleFault first checks the file as a whole (size, end byte, line ends, number of
 * records), then gives each line to recordFault, which splits it with itemsOf and checks the
 * texts, the numbers against kNumbers and the type's name against its key. A line that passes must
 * also be read by parseRecord. The first fault found ends the check, and an empty string means
 * there was none.
 */
#include "server/hall/chronicle_check.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "server/hall/chronicle_records.h"

namespace server::hall {
namespace {

constexpr size_t kNameLength = 14;   // the name field's width
constexpr size_t kCauseLength = 14;  // the chronicle table's last column
// Indexed by the character type key: 1 is WIZARD and 5 is DRUID, while index 0 serves key 0 and
// the keys above 5.
constexpr std::array<std::string_view, 6> kTypeNames = {"PEASANT",   "WIZARD",  "THINKER",
                                                        "BARBARIAN", "WARRIOR", "DRUID"};

struct NumberItem {
  // Counted from 1 as in the file, so the text is at index item - 1 of what itemsOf returns.
  int item;
  const char* what;
  // Both bounds are themselves allowed.
  int64_t min;
  int64_t max;
};
// The number items in file order (item 12 is the cause), with the values a game can reach.
constexpr std::array<NumberItem, 12> kNumbers = {{
    {3, "rating", 0, 28},
    {4, "turn count", 0, 32767},
    {5, "treasure", 0, 9999999},
    {6, "experience", 5, 9999999},
    {7, "combat strength", 0, 77},
    {8, "psy power", 0, 777},
    {9, "ISKARN held", 0, 1},
    {10, "stones", 0, 6},
    {11, "helm held", 0, 1},
    {13, "stamina", 0, 125},
    {14, "character type key", 0, 9},
    {15, "seed", 0, 5959},
}};

bool hasControl(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and count as a control character
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// The items of a line of the form the game writes: "text","text",9 bare,"text",3 bare; nullopt
// for any other form.
std::optional<std::vector<std::string>> itemsOf(std::string_view line) {
  std::vector<std::string> items;
  for (int item = 1; item <= 15; ++item) {
    if (item > 1) {
      if (line.empty() || line.front() != ',') return std::nullopt;
      line.remove_prefix(1);
    }
    const bool quoted = item == 1 || item == 2 || item == 12;
    if (quoted) {
      if (line.empty() || line.front() != '"') return std::nullopt;
      // There is no escape for a quote inside a text: the next quote ends it, and what follows
      // must then be a comma or the end of the line.
      const size_t close = line.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      items.emplace_back(line.substr(1, close - 1));
      line.remove_prefix(close + 1);
    } else {
      // Stopping at a quote as well leaves it in the line, where the next check for a comma
      // refuses it. An empty item gets through here and is refused by recordFault.
      const size_t end = line.find_first_of(",\"");
      items.emplace_back(line.substr(0, end));
      line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
  }
  // A sixteenth item or any other remainder makes it a different form.
  if (!line.empty()) return std::nullopt;
  return items;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string recordFault(std::string_view line, size_t k) {
  const std::string record = "record " + std::to_string(k);
  const std::optional<std::vector<std::string>> items = itemsOf(line);
  if (!items) return record + " is not a record of fifteen items as the game writes them";
  const std::string& name = (*items)[0];
  const std::string& typeName = (*items)[1];
  const std::string& cause = (*items)[11];
  if (name.empty() || name.size() > kNameLength) {
    return "the name of " + record + " has " + std::to_string(name.size()) +
           " characters, not 1 to " + std::to_string(kNameLength);
  }
  if (hasControl(name)) return "the name of " + record + " holds a control character";
  if (cause.empty() || cause.size() > kCauseLength || hasControl(cause)) {
    return "the cause of death of " + record + " is not 1 to " + std::to_string(kCauseLength) +
           " characters that show";
  }
  int64_t typeKey = 0;
  for (const NumberItem& number : kNumbers) {
    const std::string& text = (*items)[static_cast<size_t>(number.item - 1)];
    // At most nine digits, so that stoll below can neither overflow nor throw. A sign, a point or
    // a blank is no digit: "-1" and "2.5" are both refused, while "007" passes as 7.
    bool digits = !text.empty() && text.size() <= 9;
    for (const char c : text) digits = digits && c >= '0' && c <= '9';
    const int64_t value = digits ? std::stoll(text) : -1;
    if (!digits || value < number.min || value > number.max) {
      return "the " + std::string(number.what) + " of " + record + " is " + quoted(text) +
             ", not a whole number from " + std::to_string(number.min) + " to " +
             std::to_string(number.max);
    }
    // Already known to be 0 to 9 here, and kept to be compared with the type's name after the
    // loop.
    if (number.item == 14) typeKey = value;
  }
  // Key 2 must go with THINKER; key 7 falls back to index 0 and must go with PEASANT.
  const std::string_view named = kTypeNames[typeKey >= 1 && typeKey <= 5 ? typeKey : 0];
  if (typeName != named) {
    return "the character type of " + record + ", " + typeName + ", is not the one its key " +
           std::to_string(typeKey) + " names";
  }
  return "";
}

}  // namespace

std::string chronicleFault(std::string_view bytes) {
  // Comes first because back() below must not be called on an empty view.
  if (bytes.empty()) return "";
  // The longest record has 43 bytes of quoted texts, 37 digits, 14 commas and CR LF, 96 in all;
  // nine of them and the ^Z make 865.
  if (bytes.size() > kMaxChronicleBytes) {
    return "it is " + std::to_string(bytes.size()) + " bytes, and a chronicle of nine records " +
           "is at most " + std::to_string(kMaxChronicleBytes);
  }
  if (bytes.back() != '\x1a') {
    return "it was cut short (a chronicle ends with ^Z after its last record)";
  }
  // Only the last byte is taken off. A ^Z further forward stays in its line, where it fails as a
  // control character, a digit or a type's name.
  std::string_view text = bytes.substr(0, bytes.size() - 1);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find("\r\n");
    if (end == std::string_view::npos) return "its last record was cut short before its line's end";
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  // Reached by a file that is nothing but ^Z.
  if (lines.empty()) return "it holds no record (an empty chronicle is an empty file)";
  if (lines.size() > kChronicleRecords) {
    return "it holds " + std::to_string(lines.size()) + " records, and a chronicle at most " +
           std::to_string(kChronicleRecords);
  }
  // Counts from 1 because k is the record number shown in the messages.
  for (size_t k = 1; k <= lines.size(); ++k) {
    std::string fault = recordFault(lines[k - 1], k);
    // The game's reader must take the record too, as the page asks of it.
    if (fault.empty() && !parseRecord(lines[k - 1])) {
      fault = "the game cannot read record " + std::to_string(k);
    }
    if (!fault.empty()) return fault;
  }
  return "";
}

}  // namespace server::hall
