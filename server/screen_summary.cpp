/*
 * Derives the lobby's view of a game from program names and from the text cells of its screen;
 * nothing is kept between calls.
 */
#include "server/screen_summary.h"

namespace server {
namespace {

constexpr int kStatusRow = 20;

}  // namespace

std::string screenOfProgram(std::string_view program) {
  if (program == "launcher") return "title";
  if (program == "ISKARN01") return "menu";
  if (program == "ISKARN30") return "land";
  return "";
}

std::string programAfter(std::string_view previous) {
  if (previous.empty()) return "launcher";
  return previous == "ISKARN01" ? "ISKARN30" : "ISKARN01";
}

std::string characterOnScreen(const console::window::Cells& cells) {
  std::string row;
  for (int col = 0; col < console::window::kCols; ++col) {
    // Rows count from 1, so row 20 starts 19 rows in; a cell takes two bytes, the character code
    // first.
    const uint8_t code = cells[(kStatusRow - 1) * console::window::kRowBytes + col * 2];
    row.push_back(code == 0 ? ' ' : static_cast<char>(code));
  }
  const size_t start = row.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  const size_t the = row.find(" the ", start);
  if (the == std::string::npos) return "";
  const std::string name = row.substr(start, the - start);
  // Bytes outside printable ASCII mean the row is not a name, so the whole result is dropped.
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) return "";
  }
  return name;
}

}  // namespace server
