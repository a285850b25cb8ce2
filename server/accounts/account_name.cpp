#include "server/accounts/account_name.h"

#include <array>

namespace server::accounts {
namespace {

// Names that would pass for the server or its administrators, or that the server uses itself:
// anonymous players shown as guests, and the words of its paths and its log. Compared as keys.
constexpr std::array<std::string_view, 22> kReservedKeys = {
    "ADMIN",  "ADMINISTRATOR", "ROOT",     "GUEST",        "SERVER",  "SYSTEM",
    "ISKARN", "THE ISKARN",    "OPERATOR", "MODERATOR",    "SUPPORT", "ANONYMOUS",
    "NOBODY", "API",           "WS",       "LOBBY",        "GAMES",   "ENDED",
    "STATE",  "CONNECTION",    "NULL",     "ISKARN-SERVER"};

char foldedLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<std::string> accountNameProblem(std::string_view name) {
  if (name.empty()) return "A name needs at least one character.";
  if (name.size() > kAccountNameLength) return "A name has at most 14 characters.";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"') return "A name cannot hold a double quote.";
    if (byte < 0x20 || byte > 0x7e) {
      return "A name holds letters, digits, blanks and the signs of the keyboard alone.";
    }
  }
  // A blank at either end would make two names that look alike.
  if (name.front() == ' ' || name.back() == ' ') {
    return "A name cannot begin or end with a blank.";
  }
  const std::string key = accountNameKey(name);
  for (std::string_view reserved : kReservedKeys) {
    if (key == reserved) return "This name is kept for the server.";
  }
  return std::nullopt;
}

std::string accountNameKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) key.push_back(foldedLetter(c));
  return key;
}

}  // namespace server::accounts
