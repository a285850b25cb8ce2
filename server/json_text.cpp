/*
 * Writes the server's JSON by joining strings, and reads a play request with a small forward-only
 * reader. Text values written go through jsonString(), which does the escaping. In
 * parsePlayRequest() each reader step must succeed before the next, and the first mismatch refuses
 * the whole message.
 */
#include "server/json_text.h"

#include <cstdio>

namespace server {
namespace {

// A strict reader of one flat object of one member: {"name":value} with optional blanks.
class FlatReader {
 public:
  explicit FlatReader(std::string_view text) : text_(text) {}

  void blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool literal(std::string_view word) {
    blanks();
    // at_ moves only on a match and never passes the end, which keeps substr() from throwing. Only
    // a prefix is compared: "truex" passes as "true" here, and is refused when the closing brace
    // is looked for.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // A string without escapes (no name or value the server reads needs one).
  std::optional<std::string> simpleString() {
    blanks();
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    const size_t end = text_.find('"', at_ + 1);
    if (end == std::string_view::npos) return std::nullopt;
    std::string value(text_.substr(at_ + 1, end - at_ - 1));
    for (char c : value) {
      // Compared as unsigned, since bytes of 0x80 and up may be negative as char and would be
      // refused as control characters.
      if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    at_ = end + 1;
    return value;
  }
  bool atEnd() {
    blanks();
    return at_ == text_.size();
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

// Bytes from 0x80 up pass unchanged, so the result is valid UTF-8 only if the input is.
std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

std::string eventJson(std::string_view type,
                      const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out = "{\"type\":" + jsonString(type);
  for (const auto& [name, value] : fields) out += "," + jsonString(name) + ":" + jsonString(value);
  return out + "}";
}

std::optional<PlayRequest> parsePlayRequest(std::string_view text) {
  FlatReader reader(text);
  if (!reader.literal("{")) return std::nullopt;
  const std::optional<std::string> name = reader.simpleString();
  if (!name || !reader.literal(":")) return std::nullopt;
  PlayRequest request;
  if (*name == "start") {
    // Only true is accepted, so {"start":false} is refused rather than read as a request that does
    // not start.
    if (!reader.literal("true")) return std::nullopt;
    request.start = true;
  } else if (*name == "resume") {
    std::optional<std::string> token = reader.simpleString();
    if (!token) return std::nullopt;
    request.token = std::move(*token);
  } else {
    return std::nullopt;
  }
  // A second member fails here, because a comma stands where the brace must be, and so does
  // anything but blanks after the brace.
  if (!reader.literal("}") || !reader.atEnd()) return std::nullopt;
  return request;
}

std::string lobbyJson(const std::vector<LobbyLine>& games) {
  std::string out = "{\"type\":\"lobby\",\"games\":[";
  for (size_t i = 0; i < games.size(); ++i) {
    const LobbyLine& line = games[i];
    if (i) out += ",";
    out += "{\"game\":" + jsonString(line.game) + ",\"character\":" + jsonString(line.character) +
           ",\"screen\":" + jsonString(line.screen) +
           ",\"idleSeconds\":" + std::to_string(line.idleSeconds) +
           ",\"watchers\":" + std::to_string(line.watchers) + "}";
  }
  return out + "]}";
}

}  // namespace server
