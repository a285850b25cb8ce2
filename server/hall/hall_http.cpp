/*
 * Turns request text into typed values and rows into JSON, keeping no state between calls. A query
 * is split at '&' and '=', each value is percent-decoded and then checked by the rule of its name.
 * The first pair that breaks a rule ends the reading with a reason that completes the caller's
 * sentence, so `error` has no capital or full stop. hallJson writes back the limit and offset as
 * they were taken, not as they were asked.
 */
#include "server/hall/hall_http.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "server/json_text.h"

namespace server::hall {
namespace {

constexpr std::array<std::string_view, 6> kTypeNames = {"WIZARD",  "THINKER", "BARBARIAN",
                                                        "WARRIOR", "DRUID",   "PEASANT"};
// An account's name is 1..14 characters; in UTF-8 at most four bytes each.
constexpr size_t kLongestPlayer = 14 * 4;
constexpr int64_t kFurthestOffset = 1000000;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes as forms do: '+' is a space and "%41" is 4 * 16 + 1 = 65, 'A'. An escape cut short, as
// in "%4", or with a wrong digit refuses the whole value.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<int64_t> wholeNumber(std::string_view text) {
  int64_t value = 0;
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" is caught by `end`; a number
  // too large sets `code`, and a negative one is read but refused by its value.
  if (code != std::errc() || end != text.data() + text.size() || text.empty() || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::string numberJson(double value) {
  // Whole values are written without point or exponent: 1500.0 becomes 1500. Below 1e15 the cast
  // cannot overflow. JSON has no infinity or NaN, so those become 0 further down.
  if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::floor(value)) {
    return std::to_string(static_cast<int64_t>(value));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", std::isfinite(value) ? value : 0.0);
  return text;
}

}  // namespace

std::optional<HallQuery> parseHallQuery(std::string_view target, std::string& error) {
  HallQuery query;
  const size_t question = target.find('?');
  if (question == std::string_view::npos) return query;
  std::string_view rest = target.substr(question + 1);
  // Indexed as kNames is; a name added there needs a place here too.
  bool seen[4] = {};
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t equals = pair.find('=');
    const std::string_view name = pair.substr(0, equals);
    // A name without '=' counts as one with an empty value: "type" alone asks for every type,
    // while "limit" alone is refused as no number.
    const std::optional<std::string> value =
        percentDecoded(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
    if (!value) {
      error = "a value that is not percent-encoded";
      return std::nullopt;
    }
    static constexpr std::array<std::string_view, 4> kNames = {"type", "player", "limit", "offset"};
    size_t which = 0;
    while (which < kNames.size() && kNames[which] != name) ++which;
    if (which == kNames.size()) {
      error = "an unknown question (type, player, limit and offset are known)";
      return std::nullopt;
    }
    if (seen[which]) {
      error = "the question " + std::string(name) + " twice";
      return std::nullopt;
    }
    seen[which] = true;
    if (name == "type") {
      bool known = value->empty();
      for (const std::string_view type : kTypeNames) known = known || *value == type;
      if (!known) {
        error = "no character type is called that";
        return std::nullopt;
      }
      query.characterType = *value;
    } else if (name == "player") {
      if (value->size() > kLongestPlayer) {
        error = "no player's name is that long";
        return std::nullopt;
      }
      query.player = *value;
    } else {
      const std::optional<int64_t> number = wholeNumber(*value);
      // A limit of 0 is refused, since such a page could show no row; an offset of exactly
      // kFurthestOffset is still taken.
      if (!number || (name == "limit" && *number == 0) ||
          (name == "offset" && *number > kFurthestOffset)) {
        error = "the " + std::string(name) + " is no whole number the hall takes";
        return std::nullopt;
      }
      if (name == "limit") {
        query.limit = std::min(*number, kHallPageLargest);
      } else {
        query.offset = *number;
      }
    }
  }
  return query;
}

std::optional<int64_t> recordingPathId(std::string_view path) {
  constexpr std::string_view kStart = "/api/hall/";
  constexpr std::string_view kEnd = "/recording";
  if (!path.starts_with(kStart) || !path.ends_with(kEnd)) return std::nullopt;
  // In "/api/hall/recording" the start and the end share a slash: 19 - 10 - 10 wraps to a huge
  // length, substr gives "recording", and the digit test refuses it.
  const std::string_view digits =
      path.substr(kStart.size(), path.size() - kStart.size() - kEnd.size());
  // Eighteen digits fit an int64_t; with no leading zero each row has a single path, and 0 is no
  // id.
  if (digits.empty() || digits.size() > 18 || digits.front() == '0') return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return wholeNumber(digits);
}

std::string hallJson(const std::vector<HallRow>& rows, const HallQuery& query) {
  // With a limit of 20 and 21 rows given, 20 are written and `more` is true; with 20 or fewer it
  // is false.
  const size_t shown = std::min(rows.size(), static_cast<size_t>(query.limit));
  std::string out = "{\"rows\":[";
  for (size_t i = 0; i < shown; ++i) {
    const HallRow& row = rows[i];
    if (i) out += ',';
    out += "{\"id\":" + std::to_string(row.id) + ",\"player\":" + jsonString(row.player) +
           ",\"name\":" + jsonString(row.name) + ",\"type\":" + jsonString(row.characterType) +
           ",\"rating\":" + std::to_string(row.rating) + ",\"turns\":" + std::to_string(row.turns) +
           ",\"gold\":" + numberJson(row.treasure) +
           ",\"experience\":" + numberJson(row.experience) +
           ",\"alive\":" + (row.alive ? "true" : "false") + ",\"cause\":" + jsonString(row.cause) +
           ",\"ended\":" + std::to_string(row.ended) + "}";
  }
  out += "],\"more\":";
  out += rows.size() > shown ? "true" : "false";
  out += ",\"offset\":" + std::to_string(query.offset) +
         ",\"limit\":" + std::to_string(query.limit) + "}";
  return out;
}

std::string recordingFileName(int64_t hallId) {
  return "iskarn-hall-" + std::to_string(hallId) + ".rec";
}

}  // namespace server::hall
