// The cell store and the screen state of the running program: 4000 bytes, character then
// attribute for each of the 25 x 80 cells, and the cursor. Only the library's screen operations
// change it; backends read it to show it.
#pragma once

#include <array>
#include <cstdint>

namespace console {

struct ScreenStore {
  std::array<uint8_t, 4000> cells{};
  int cursorRow = 1;
  int cursorCol = 1;
  bool cursorShown = false;
  uint8_t textAttr = 7;

  uint8_t charAt(int row, int col) const { return cells[offset(row, col)]; }
  uint8_t attrAt(int row, int col) const { return cells[offset(row, col) + 1]; }
  static int offset(int row, int col) { return (row - 1) * 160 + (col - 1) * 2; }
};

// The screen of the running program.
ScreenStore& screenStore();
// Program start: every cell a blank in 7 on 0, the cursor hidden at (1, 1), colour 7 on 0.
void resetScreenStore();

}  // namespace console
