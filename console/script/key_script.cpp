/*
 * Turns script bytes into tokens, one per call: a plain byte is a key by itself, while a braced
 * body is tried as a command first and then looked up in a key table built on first use. The
 * reader keeps nothing between calls but its byte source, so the bytes of a malformed token are
 * already consumed when the error is thrown.
 */
#include "console/script/key_script.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

#include "console/core/key_queue.h"
#include "console/keys/scan_codes.h"

namespace console {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const std::map<std::string, std::string>& namedKeys() {
  static const std::map<std::string, std::string> keys = [] {
    std::map<std::string, std::string> k{
        {"enter", "\r"},
        {"esc", "\x1b"},
        {"tab", "\t"},
        {"backspace", "\b"},
        {"space", " "},
        {"break", "\x03"},
        {"up", extendedKey(scan::kUp)},
        {"down", extendedKey(scan::kDown)},
        {"left", extendedKey(scan::kLeft)},
        {"right", extendedKey(scan::kRight)},
        {"home", extendedKey(scan::kHome)},
        {"end", extendedKey(scan::kEnd)},
        {"pgup", extendedKey(scan::kPgUp)},
        {"pgdn", extendedKey(scan::kPgDn)},
        {"ins", extendedKey(scan::kIns)},
        {"del", extendedKey(scan::kDel)},
    };
    for (int f = 1; f <= 10; ++f) k["f" + std::to_string(f)] = extendedKey(scan::kF1 + f - 1);
    for (char c = 'a'; c <= 'z'; ++c) {
      // Letters map to 1 through 26, so ctrl-c yields the same text as break and ctrl-m the same
      // as enter.
      k[std::string("ctrl-") + c] = std::string(1, static_cast<char>(c - 'a' + 1));
    }
    return k;
  }();
  return keys;
}

// Checking each character before strtod refuses signs, exponents and hex; "5." and ".5" pass, and
// `value` is untouched on failure.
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

}  // namespace

ScriptToken KeyScriptReader::next() {
  int byte;
  // Line breaks between tokens are only layout; a script presses Enter with {enter}.
  do byte = nextByte_();
  while (byte == '\n' || byte == '\r');
  if (byte < 0) return {};
  if (byte != '{') return {ScriptToken::Kind::key, std::string(1, static_cast<char>(byte)), 0};

  std::string body;
  for (;;) {
    const int c = nextByte_();
    if (c < 0) throw KeyScriptError{"an unfinished token {" + body};
    // Only a brace directly after the opening one means the brace key; later ones join the body.
    if (c == '{' && body.empty()) return {ScriptToken::Kind::key, "{", 0};
    if (c == '}') break;
    body += static_cast<char>(c);
    // A 41st byte throws, which limits what a missing closing brace can swallow.
    if (body.size() > 40) throw KeyScriptError{"an overlong token {" + body};
  }
  const std::string name = lower(body);
  const std::string token = "{" + body + "}";
  if (name == "dump") return {ScriptToken::Kind::dump, "", 0};
  if (name.rfind("wait ", 0) == 0) {
    double seconds = 0;
    if (!parseNumber(name.substr(5), true, seconds)) throw KeyScriptError{token};
    // {wait 1.5} becomes 1500000, rounded to the nearest microsecond.
    return {ScriptToken::Kind::wait, "", static_cast<int64_t>(std::llround(seconds * 1e6))};
  }
  if (name.rfind("code ", 0) == 0) {
    double code = 0;
    if (!parseNumber(name.substr(5), false, code) || code > 255) throw KeyScriptError{token};
    return {ScriptToken::Kind::key, std::string(1, static_cast<char>(static_cast<int>(code))), 0};
  }
  const auto found = namedKeys().find(name);
  if (found == namedKeys().end()) throw KeyScriptError{token};
  return {ScriptToken::Kind::key, found->second, 0};
}

}  // namespace console
