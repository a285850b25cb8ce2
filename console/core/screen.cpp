// The text screen: the cell store, colours, the cursor and the print rules.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/number_text.h"
#include "console/core/screen_store.h"
#include "console/core/sound_hooks.h"

namespace console {
namespace {

ScreenStore gScreen;
int gBackground = 0;  // the last background given to setColour, 0-7

// Never returns, because fatalError throws a ProgramEnd. Callers check their arguments first, so a
// refused call leaves the screen as it was.
[[noreturn]] void illegal(const std::string& where) { fatalError("Illegal function call", where); }

// Both bounds are allowed values.
void checkRange(int value, int low, int high, const char* operation) {
  if (value < low || value > high)
    illegal(std::string(operation) + "(" + std::to_string(value) + ")");
}

// Cells left..right of the row become `character` in `attribute`.
void fillCells(int row, int left, int right, uint8_t character, uint8_t attribute) {
  for (int col = left; col <= right; ++col) {
    // A cell is two bytes: row 2, column 3 starts at 160 + 4 = 164, so its character is byte 164
    // and its attribute byte 165.
    const int offset = ScreenStore::offset(row, col);
    gScreen.cells[offset] = character;
    gScreen.cells[offset + 1] = attribute;
  }
}

void fillRow(int row, uint8_t character, uint8_t attribute) {
  fillCells(row, 1, kScreenCols, character, attribute);
}

// Scrolls rows 1-24 up by one line; row 25 is not touched.
void scrollUpperRows() {
  // Moves bytes 160 to 3839, rows 2-24, to the start of the store. The ranges overlap, which a
  // forward copy allows because the target begins before the source.
  std::copy(gScreen.cells.begin() + 160, gScreen.cells.begin() + 24 * 160, gScreen.cells.begin());
  fillRow(24, ' ', gScreen.textAttr);
}

// Ends the line at the cursor. From row 24 or 25 the upper rows scroll and the cursor lands on row
// 24, so a line end never enters row 25.
void lineEnd() {
  gScreen.cursorCol = 1;
  if (gScreen.cursorRow <= 23) {
    ++gScreen.cursorRow;
  } else {
    scrollUpperRows();
    gScreen.cursorRow = 24;
  }
}

// Wraps as soon as column 80 is passed, so the column is never left at 81 and the next glyph has a
// cell to go to.
void advance() {
  if (++gScreen.cursorCol > kScreenCols) lineEnd();
}

// The cell must be written before advance, which may scroll: a glyph put at (24, 80) ends up in
// row 23.
void putGlyph(uint8_t character) {
  const int offset = ScreenStore::offset(gScreen.cursorRow, gScreen.cursorCol);
  gScreen.cells[offset] = character;
  gScreen.cells[offset + 1] = gScreen.textAttr;
  advance();
}

void printCharacter(uint8_t c) {
  switch (c) {
    case 7:
      ringBell();
      break;
    // Either code ends a line by itself, so the pair 13, 10 ends two lines.
    case 10:
    case 13:
      lineEnd();
      break;
    case 12:
      clearScreen();
      break;
    case 28:
      advance();
      break;
    // Moves left without erasing, from column 1 to column 80 of the row above; at (1, 1) it stays
    // put.
    case 29:
      if (gScreen.cursorCol > 1) {
        --gScreen.cursorCol;
      } else if (gScreen.cursorRow > 1) {
        --gScreen.cursorRow;
        gScreen.cursorCol = kScreenCols;
      }
      break;
    // Writes at least one blank and stops at columns 1, 9, 17 and so on. From column 3 it fills
    // 3-8 and stops at 9; from column 73 it fills the row, and the wrap to column 1 ends the loop.
    case 9:
      do putGlyph(' ');
      while ((gScreen.cursorCol - 1) % 8 != 0);
      break;
    default:
      putGlyph(c);
  }
}

// One print item: the fit test, then each character by the print rules.
void printItem(std::string_view text) {
  // 81 minus the column counts the cells left, the cursor's own included: at column 80 one
  // character fits and two move to the next row. In column 1 there is no test, so an item longer
  // than a row simply wraps.
  if (gScreen.cursorCol != 1 && static_cast<int>(text.size()) > 81 - gScreen.cursorCol) lineEnd();
  for (char c : text) printCharacter(static_cast<uint8_t>(c));
}

}  // namespace

ScreenStore& screenStore() { return gScreen; }

void resetScreenStore() {
  // The state is reset first, since the fill below takes its attribute from it.
  gScreen = ScreenStore{};
  gBackground = 0;
  for (int row = 1; row <= kScreenRows; ++row) fillRow(row, ' ', gScreen.textAttr);
}

void setColour(int fg, int bg, int border) {
  checkRange(fg, 0, 31, "setColour");
  if (bg != kKeep) checkRange(bg, 0, 15, "setColour");
  if (border != kKeep) checkRange(border, 0, 15, "setColour");
  // Backgrounds 8-15 are accepted but fold onto 0-7, so 15 acts as 7. The value is kept so that a
  // later call with kKeep can rebuild the attribute.
  if (bg != kKeep) gBackground = bg & 7;
  const int blink = fg >= 16 ? 1 : 0;
  // Foreground 30 on background 7 gives 128 + 112 + 14 = 254: blink, background and the low four
  // bits of the foreground.
  gScreen.textAttr = static_cast<uint8_t>(blink * 128 + gBackground * 16 + (fg & 15));
}

void setCursor(int row, int col, int showCursor) {
  // Both positions are checked before either is stored, so a bad column does not leave a new row
  // behind.
  if (row != kKeep) checkRange(row, 1, kScreenRows, "setCursor");
  if (col != kKeep) checkRange(col, 1, kScreenCols, "setCursor");
  if (row != kKeep) gScreen.cursorRow = row;
  if (col != kKeep) gScreen.cursorCol = col;
  if (showCursor != kKeep) gScreen.cursorShown = showCursor != 0;
}

int cursorRow() { return gScreen.cursorRow; }
int cursorCol() { return gScreen.cursorCol; }

void printText(std::string_view text) {
  if (text.size() > 255) illegal("printText of " + std::to_string(text.size()) + " characters");
  printItem(text);
}

// The trailing blank belongs to the item and counts in the fit test: 5 takes three cells.
void printNumber(float value) { printItem(numberText(value) + " "); }

void printSpaces(int n) {
  if (n < 0) return;
  // Whole rows drop out of the count: 80 prints nothing and 85 prints five blanks.
  for (int i = 0; i < n % kScreenCols; ++i) printCharacter(' ');
}

void printFormatted(std::string_view format, float value) {
  if (format.empty() || format.size() > 24 || format.find_first_not_of('#') != std::string::npos) {
    illegal("printFormatted(\"" + std::string(format.substr(0, 30)) + "\")");
  }
  // The text can be longer than the format when the value does not fit; it is printed without a
  // fit test and may run over the row's end.
  for (char c : formattedText(static_cast<int>(format.size()), value)) {
    printCharacter(static_cast<uint8_t>(c));
  }
}

void endLine() { lineEnd(); }

int readCell(int offset) {
  checkRange(offset, 0, kCellBytes - 1, "readCell");
  return gScreen.cells[offset];
}

void writeCell(int offset, int byte) {
  checkRange(offset, 0, kCellBytes - 1, "writeCell");
  checkRange(byte, 0, 255, "writeCell");
  gScreen.cells[offset] = static_cast<uint8_t>(byte);
}

void scrollWindow(ScrollDirection direction, int lines, int top, int left, int bottom, int right,
                  int fillAttr) {
  if (top < 1 || bottom > kScreenRows || top > bottom || left < 1 || right > kScreenCols ||
      left > right || lines < 0 || fillAttr < 0 || fillAttr > 255) {
    illegal("scrollWindow(" + std::to_string(lines) + ", " + std::to_string(top) + ", " +
            std::to_string(left) + ", " + std::to_string(bottom) + ", " + std::to_string(right) +
            ")");
  }
  const int height = bottom - top + 1;
  // Zero, or more lines than the window has, blanks all of it: with lines equal to height neither
  // move loop below runs.
  if (lines == 0 || lines > height) lines = height;
  // The window's part of a row is one run of bytes in the cell store.
  const int rowBytes = (right - left + 1) * 2;
  auto moveRow = [&](int from, int to) {
    std::copy_n(gScreen.cells.begin() + ScreenStore::offset(from, left), rowBytes,
                gScreen.cells.begin() + ScreenStore::offset(to, left));
  };
  auto blankRow = [&](int row) {
    fillCells(row, left, right, ' ', static_cast<uint8_t>(fillAttr));
  };
  // Rows are moved in the order that reads each source before it is overwritten. Up by 1 in rows
  // 4-6 copies 5 to 4, then 6 to 5, and blanks 6; down by 2 copies 4 to 6 and blanks 4 and 5.
  if (direction == ScrollDirection::up) {
    for (int row = top; row + lines <= bottom; ++row) moveRow(row + lines, row);
    for (int row = bottom - lines + 1; row <= bottom; ++row) blankRow(row);
  } else {
    for (int row = bottom; row - lines >= top; --row) moveRow(row - lines, row);
    for (int row = top; row < top + lines; ++row) blankRow(row);
  }
}

void clearScreen() {
  for (int row = 1; row < kScreenRows; ++row) fillRow(row, ' ', gScreen.textAttr);
  // Row 25 is filled with character 0, not with blanks, so readCell tells the two apart.
  fillRow(kScreenRows, 0, gScreen.textAttr);
  gScreen.cursorRow = 1;
  gScreen.cursorCol = 1;
}

void hideKeyLine() { fillRow(kScreenRows, 0, gScreen.textAttr); }

// The function keys never carry replacement texts here; they always deliver their own codes.
void clearKeyTexts() {}

// The console always shows the 80 x 25 text screen, page 0, so selecting it changes nothing.
void selectTextScreen() {}

}  // namespace console
