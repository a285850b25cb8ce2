// What a backend last showed of the cell store, so that a present() shows only what changed. A
// hidden cursor shows nowhere: where it stands does not count as a change.
#pragma once

#include <algorithm>
#include <cstddef>

#include "console/core/screen_store.h"

namespace console {

class ShownScreen {
 public:
  // Whether the cursor looks different from the one shown (always, before the first present).
  bool cursorDiffers(const ScreenStore& screen) const {
    if (!valid_ || screen.cursorShown != cursorShown_) return true;
    return screen.cursorShown && (screen.cursorRow != cursorRow_ || screen.cursorCol != cursorCol_);
  }

  // Whether row `row` (1 to 25) holds other cells than were shown (always, before the first).
  bool rowDiffers(const ScreenStore& screen, int row) const {
    const auto begin = static_cast<std::ptrdiff_t>(ScreenStore::offset(row, 1));
    return !valid_ || !std::equal(screen.cells.begin() + begin, screen.cells.begin() + begin + 160,
                                  cells_.begin() + begin);
  }

  // Whether anything at all looks different.
  bool differsFrom(const ScreenStore& screen) const {
    return !valid_ || cursorDiffers(screen) || screen.cells != cells_;
  }

  // The cells shown, or null before the first present.
  const decltype(ScreenStore::cells)* cells() const { return valid_ ? &cells_ : nullptr; }

  void remember(const ScreenStore& screen) {
    cells_ = screen.cells;
    valid_ = true;
    cursorShown_ = screen.cursorShown;
    cursorRow_ = screen.cursorRow;
    cursorCol_ = screen.cursorCol;
  }

 private:
  decltype(ScreenStore::cells) cells_{};
  bool valid_ = false;
  bool cursorShown_ = false;
  int cursorRow_ = 0;
  int cursorCol_ = 0;
};

}  // namespace console
