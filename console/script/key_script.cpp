/*
 * Turns the text of a key script or recording into tokens one at a time, and turns keys and tokens
 * back into that text. KeyScriptReader::next pulls single bytes through byte(), skips line ends
 * and comments, and returns a plain character or the meaning of one braced token, throwing
 * KeyScriptError on malformed text. Reading and writing share one table of key names: next() looks
 * a name up in a lower-case map made from it, and keyToken() searches the table itself. Times are
 * held as whole microseconds and clock readings as hundredths of the day, so no token carries a
 * floating-point value.
 */
#include "console/script/key_script.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "console/core/key_queue.h"
#include "console/keys/scan_codes.h"

namespace console {
namespace {

// Counts the bytes between the braces: the 41st throws. Comments are exempt.
constexpr size_t kLongestToken = 40;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Names in braces and the key texts they stand for; the first name of a key is the one written.
const std::vector<std::pair<std::string, std::string>>& keyNames() {
  // The order matters to keyToken(), which takes the first match: "\r" is both Enter and Ctrl-M,
  // and is written {Enter} because the Ctrl names are appended last.
  static const std::vector<std::pair<std::string, std::string>> names = [] {
    std::vector<std::pair<std::string, std::string>> k{
        {"Enter", "\r"},
        {"Esc", "\x1b"},
        {"Tab", "\t"},
        {"Backspace", "\b"},
        {"Space", " "},
        {"Break", "\x03"},
        {"Up", extendedKey(scan::kUp)},
        {"Down", extendedKey(scan::kDown)},
        {"Left", extendedKey(scan::kLeft)},
        {"Right", extendedKey(scan::kRight)},
        {"Home", extendedKey(scan::kHome)},
        {"End", extendedKey(scan::kEnd)},
        {"PgUp", extendedKey(scan::kPgUp)},
        {"PgDn", extendedKey(scan::kPgDn)},
        {"Ins", extendedKey(scan::kIns)},
        {"Del", extendedKey(scan::kDel)},
    };
    for (int f = 1; f <= 10; ++f)
      k.emplace_back("F" + std::to_string(f), extendedKey(scan::kF1 + f - 1));
    for (char c = 'A'; c <= 'Z'; ++c) {
      k.emplace_back(std::string("Ctrl-") + c, std::string(1, static_cast<char>(c - 'A' + 1)));
    }
    return k;
  }();
  return names;
}

const std::map<std::string, std::string>& namedKeys() {
  static const std::map<std::string, std::string> keys = [] {
    std::map<std::string, std::string> k;
    // Keyed in lower case, so a name must be lowered before it is looked up; {ENTER} and {enter}
    // are then one key.
    for (const auto& [name, key] : keyNames()) k.emplace(lower(name), key);
    return k;
  }();
  return keys;
}

// Lets through digits and at most one dot, so a sign, an exponent or "inf" never reaches strtod.
// "5." and ".5" pass, a lone dot does not. The upper limit is left to the callers.
bool parseNumber(const std::string& text, bool allowFraction, double& value) {
  if (text.empty()) return false;
  bool dot = false;
  for (char c : text) {
    if (c == '.' && allowFraction && !dot) {
      dot = true;
    } else if (!std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  if (text == ".") return false;
  value = std::strtod(text.c_str(), nullptr);
  return true;
}

// Seconds of a {wait S}, {at S} or {break S}, as whole microseconds: a number too large for them
// is as malformed as a negative one, never taken as another moment.
bool parseMoment(const std::string& text, int64_t& micros) {
  double seconds = 0;
  if (!parseNumber(text, true, seconds)) return false;
  // Rounded, not cut off: the product may fall a hair under the whole number, and truncation would
  // then lose a microsecond.
  const double scaled = std::round(seconds * 1e6);
  // Must come before the cast, which is undefined for a double outside int64_t's range. An
  // overflow to infinity is refused here too.
  if (!(scaled < 9223372036854775808.0)) return false;  // 2^63: beyond int64_t
  micros = static_cast<int64_t>(scaled);
  return true;
}

// HH:MM:SS or HH:MM:SS.cc, two digits each, as hundredths of the day.
std::optional<int64_t> parseClock(const std::string& text) {
  const auto digits = [&text](size_t at) -> int {
    if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
      return -1;
    }
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
  };
  // The length is settled first, so the fixed positions read below exist.
  if (text.size() != 8 && text.size() != 11) return std::nullopt;
  if (text[2] != ':' || text[5] != ':' || (text.size() == 11 && text[8] != '.')) {
    return std::nullopt;
  }
  const int hours = digits(0), minutes = digits(3), seconds = digits(6);
  const int hundredths = text.size() == 11 ? digits(9) : 0;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      hundredths < 0) {
    return std::nullopt;
  }
  // 09:30:00.00 gives (9 * 60 + 30) * 60 * 100 = 3420000; the largest value is 8639999.
  return ((hours * 60LL + minutes) * 60 + seconds) * 100 + hundredths;
}

std::string secondsText(int64_t micros) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld.%06lld", static_cast<long long>(micros / 1000000),
                static_cast<long long>(micros % 1000000));
  return buffer;
}

}  // namespace

int KeyScriptReader::byte() {
  const int c = nextByte_();
  if (c == '\n') ++line_;
  return c;
}

ScriptToken KeyScriptReader::next() {
  for (;;) {
    int c;
    do c = byte();
    while (c == '\n' || c == '\r');
    ScriptToken token;
    // Taken after the line ends are skipped, so it is the line the token begins on, even if its
    // braces run over several.
    token.line = line_;
    // An end between tokens is an ordinary one and returns; an end inside braces throws.
    if (c < 0) return token;
    if (c != '{') {
      token.kind = ScriptToken::Kind::key;
      token.key = std::string(1, static_cast<char>(c));
      return token;
    }

    std::string body;
    bool comment = false;
    for (;;) {
      c = byte();
      if (c < 0) {
        // The second value, true, is given only where the input stops inside braces, which sets a
        // text cut short apart from a malformed one.
        if (comment) throw KeyScriptError{"an unfinished comment {# ...", true};
        throw KeyScriptError{"an unfinished token {" + body, true};
      }
      // "{{" is the brace key itself and needs no closing brace. Later in a token a "{" is an
      // ordinary byte.
      if (c == '{' && body.empty()) {
        token.kind = ScriptToken::Kind::key;
        token.key = "{";
        return token;
      }
      if (c == '#' && body.empty()) comment = true;
      if (c == '}') break;
      // A comment may be of any length (a recording keeps a whole file in one); it is not kept.
      if (comment) {
        // A body that is no longer empty keeps a "{" inside the comment from being read as the
        // "{{" key.
        if (body.empty()) body = "#";
        continue;
      }
      body += static_cast<char>(c);
      if (body.size() > kLongestToken) throw KeyScriptError{"an overlong token {" + body};
    }
    if (comment) continue;

    const std::string name = lower(body);
    const std::string text = "{" + body + "}";
    if (name == "dump") {
      token.kind = ScriptToken::Kind::dump;
      return token;
    }
    if (name.rfind("wait ", 0) == 0) {
      if (!parseMoment(name.substr(5), token.waitMicros)) throw KeyScriptError{text};
      token.kind = ScriptToken::Kind::wait;
      return token;
    }
    if (name.rfind("at ", 0) == 0 || name.rfind("break ", 0) == 0) {
      const bool at = name[0] == 'a';
      if (!parseMoment(name.substr(at ? 3 : 6), token.atMicros)) throw KeyScriptError{text};
      token.kind = at ? ScriptToken::Kind::at : ScriptToken::Kind::press;
      return token;
    }
    if (name.rfind("program ", 0) == 0) {
      token.kind = ScriptToken::Kind::program;
      // Cut from body, not name, to keep the program's upper and lower case; lowering leaves the
      // length alone, so the offset 8 fits both.
      token.key = body.substr(8);
      if (token.key.empty() || token.key.find_first_of(" \t") != std::string::npos) {
        throw KeyScriptError{text};
      }
      return token;
    }
    if (name.rfind("clock ", 0) == 0) {
      const std::optional<int64_t> hundredths = parseClock(name.substr(6));
      if (!hundredths) throw KeyScriptError{text};
      token.kind = ScriptToken::Kind::clock;
      token.clockHundredths = *hundredths;
      return token;
    }
    if (name.rfind("code ", 0) == 0 || name.rfind("scan ", 0) == 0) {
      double code = 0;
      // The range is checked before the narrowing casts. {code 65} gives the key "A"; {scan 65}
      // passes the same number to extendedKey.
      if (!parseNumber(name.substr(5), false, code) || code > 255) throw KeyScriptError{text};
      const char character = static_cast<char>(static_cast<int>(code));
      token.kind = ScriptToken::Kind::key;
      token.key = name[0] == 'c' ? std::string(1, character) : extendedKey(character);
      return token;
    }
    const auto found = namedKeys().find(name);
    // An empty {} ends here too, as no key has an empty name.
    if (found == namedKeys().end()) throw KeyScriptError{text};
    token.kind = ScriptToken::Kind::key;
    token.key = found->second;
    return token;
  }
}

// Returns an empty string for what is no single key: no bytes, more than two, or two that do not
// start with a zero byte.
std::string keyToken(std::string_view key) {
  if (key.empty() || key.size() > 2 || (key.size() == 2 && key[0] != '\0')) return "";
  for (const auto& [name, text] : keyNames()) {
    if (text == key) return "{" + name + "}";
  }
  const int code = static_cast<unsigned char>(key.back());
  if (key.size() == 2) return "{scan " + std::to_string(code) + "}";
  // Must precede the printable test, which would write a lone "{" that reads back as the start of
  // a token. A "}" needs no such care outside braces.
  if (code == '{') return "{{";
  if (code > 32 && code < 127) return std::string(key);
  return "{code " + std::to_string(code) + "}";
}

// Writes a token in one fixed form, whatever the spelling it was read from: {WAIT 1.5} comes back
// as {wait 1.500000}.
std::string tokenText(const ScriptToken& token) {
  switch (token.kind) {
    case ScriptToken::Kind::key:
      return keyToken(token.key);
    case ScriptToken::Kind::wait:
      return "{wait " + secondsText(token.waitMicros) + "}";
    case ScriptToken::Kind::at:
      return "{at " + secondsText(token.atMicros) + "}";
    case ScriptToken::Kind::press:
      return "{break " + secondsText(token.atMicros) + "}";
    case ScriptToken::Kind::program:
      return "{program " + token.key + "}";
    case ScriptToken::Kind::clock:
      return "{clock " + clockTokenTime(token.clockHundredths) + "}";
    case ScriptToken::Kind::dump:
      return "{dump}";
    case ScriptToken::Kind::end:
      return "";
  }
  return "";
}

// The reverse of parseClock: 3420000 gives 09:30:00.00. Hours are not wrapped at midnight, so
// 8640000 would give 24:00:00.00, which parseClock refuses.
std::string clockTokenTime(int64_t hundredths) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%02d", static_cast<int>(hundredths / 360000),
                static_cast<int>(hundredths / 6000 % 60), static_cast<int>(hundredths / 100 % 60),
                static_cast<int>(hundredths % 100));
  return buffer;
}

}  // namespace console
