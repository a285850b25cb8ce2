/*
 * Keeps a pixel picture in step with the text cells by redrawing only the cells whose look has
 * changed. show compares the new cells, cursor and blink phase with those it remembers from the
 * last call and records the redrawn columns of each row; changedAreas turns that record into pixel
 * rectangles, so it describes the latest show only.
 */
#include "picture/painter.h"

#include <algorithm>
#include <cstddef>

namespace picture {

namespace protocol = console::window;

// Painting the remembered state at once matters because show skips cells equal to it.
Painter::Painter(const GlyphSet& glyphs) : glyphs_(glyphs) {
  rasterise(glyphs_, shown_, shownCursor_, shownPhase_, picture_);
}

std::optional<LineBand> Painter::show(const protocol::Cells& cells, const Cursor& cursor,
                                      BlinkPhase phase) {
  const bool textTurned = phase.textOn != shownPhase_.textOn;
  const bool cursorChanged =
      cursor.shown != shownCursor_.shown ||
      (cursor.shown && (cursor.row != shownCursor_.row || cursor.col != shownCursor_.col ||
                        phase.cursorOn != shownPhase_.cursorOn));
  int firstRow = protocol::kRows + 1;
  int lastRow = 0;
  redrawn_.fill(Columns{});
  for (int row = 1; row <= protocol::kRows; ++row) {
    for (int col = 1; col <= protocol::kCols; ++col) {
      const size_t at = static_cast<size_t>(row - 1) * protocol::kRowBytes + (col - 1) * 2;
      const bool redo = cells[at] != shown_[at] || cells[at + 1] != shown_[at + 1] ||
                        (textTurned && (cells[at + 1] & 0x80)) ||
                        (cursorChanged && ((row == cursor.row && col == cursor.col) ||
                                           (row == shownCursor_.row && col == shownCursor_.col)));
      if (!redo) continue;
      rasteriseCell(glyphs_, cells, row, col, cursor, phase, picture_);
      Columns& columns = redrawn_[static_cast<size_t>(row - 1)];
      columns.first = std::min(columns.first, col);
      columns.last = col;
      firstRow = std::min(firstRow, row);
      lastRow = row;
    }
  }
  // Stored only now, since the loop compares against the previous state.
  shown_ = cells;
  shownCursor_ = cursor;
  shownPhase_ = phase;
  if (firstRow > lastRow) return std::nullopt;
  return LineBand{(firstRow - 1) * kCellHeight, lastRow * kCellHeight - 1};
}

std::vector<PixelArea> Painter::changedAreas() const {
  std::vector<PixelArea> areas;
  for (int row = 1; row <= protocol::kRows; ++row) {
    const Columns& columns = redrawn_[static_cast<size_t>(row - 1)];
    if (columns.first > columns.last) continue;
    const PixelArea area{(row - 1) * kCellHeight, row * kCellHeight - 1,
                         (columns.first - 1) * kCellWidth, columns.last * kCellWidth - 1};
    // Rows 3 and 4 with equal column spans become one area; a skipped row or another span starts a
    // new one.
    if (!areas.empty() && areas.back().lastLine + 1 == area.firstLine &&
        areas.back().firstColumn == area.firstColumn &&
        areas.back().lastColumn == area.lastColumn) {
      areas.back().lastLine = area.lastLine;
    } else {
      areas.push_back(area);
    }
  }
  return areas;
}

}  // namespace picture
