// The line input field: a prompt, a shaded band of fieldLen cells with a dark cursor block,
// Backspace, Del (clear the field) and Enter. Letters are taken in capitals. The field refuses a
// double quote and control characters with a beep, as it does a key when full: a double quote
// would split the name's item in the chronicle record, and control characters would move the
// cursor or clear the screen instead of showing in the field.
#include "game/line_input.h"

#include <string>

#include "console/console.h"
#include "console/keys/scan_codes.h"
#include "game/io.h"

namespace game {
namespace {

constexpr char kEmptyCell = static_cast<char>(177);
constexpr char kCursorBlock = static_cast<char>(178);

bool refused(unsigned char c) { return c == '"' || c < 32 || c == 127; }

}  // namespace

void lineInput(Game& g) {
  const int len = g.fieldLen;
  printAt(g.promptRow, g.promptCol, g.promptText);

  bool drawField = true;
  bool drawCursor = true;
  for (;;) {
    if (drawField) {
      printAt(g.fieldRow, g.fieldCol, std::string(len, kEmptyCell));
      g.inKey.clear();
      drawField = false;
      drawCursor = true;
    }
    const int count = static_cast<int>(g.inKey.size());
    if (drawCursor) {
      console::setCursor(g.fieldRow, g.fieldCol + count, 0);
      if (count < len) console::printText(std::string(1, kCursorBlock));
      drawCursor = false;
    }

    const std::string key = waitAnyKey();
    if (key == "\t") continue;
    if (key.size() == 2) {
      if (key[0] == '\0' && key[1] == console::scan::kDel) {
        console::setCursor(g.fieldRow, g.fieldCol);
        console::printText(blanks(len));
        drawField = true;
      }
      continue;
    }
    if (key == "\r") {
      console::setCursor(g.fieldRow, g.fieldCol);
      console::printText(g.inKey + blanks(len - count));
      return;
    }
    if (key == "\b") {
      if (!g.inKey.empty()) {
        const bool wasFull = count == len;
        g.inKey.pop_back();
        console::setCursor(g.fieldRow, g.fieldCol + count - 1);
        console::printText(wasFull ? std::string(1, kCursorBlock)
                                   : std::string{kCursorBlock, kEmptyCell});
      }
      drawCursor = true;
      continue;
    }
    if (count == len || refused(static_cast<unsigned char>(key[0]))) {
      console::beep();
      continue;
    }
    const std::string typed = capitalized(key);
    g.inKey += typed;
    console::setCursor(g.fieldRow, g.fieldCol + count);
    console::printText(typed);
    drawCursor = true;
  }
}

}  // namespace game
