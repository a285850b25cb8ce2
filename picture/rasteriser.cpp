/*
 * Turns character cells into pixels one cell at a time. The full pass walks the grid and hands
 * each position to the cell routine, which writes only that cell's 9 x 16 block, so redrawing
 * single cells gives the same pixels as a full pass. Nothing is kept between calls; the caller
 * owns the picture.
 */
#include "picture/rasteriser.h"

#include "console/core/palette.h"

namespace picture {
namespace {

constexpr int kFirstJoiningCode = 192;
constexpr int kLastJoiningCode = 223;

}  // namespace

void rasteriseCell(const GlyphSet& glyphs, const console::window::Cells& cells, int row, int col,
                   const Cursor& cursor, BlinkPhase phase, Picture& picture) {
  // Two bytes a cell, code then attribute, both positions 1-based: row 3, column 10 starts 18
  // bytes into the third row.
  const size_t offset =
      static_cast<size_t>(row - 1) * console::window::kRowBytes + static_cast<size_t>(col - 1) * 2;
  const uint8_t code = cells[offset];
  const uint8_t attr = cells[offset + 1];
  const uint32_t foreground = console::kPalette[attr & 0x0F];
  const uint32_t background = console::kPalette[(attr >> 4) & 0x07];
  const bool glyphShown = !(attr & 0x80) || phase.textOn;
  const bool joins = code >= kFirstJoiningCode && code <= kLastJoiningCode;
  const bool cursorHere = cursor.shown && phase.cursorOn && cursor.row == row && cursor.col == col;
  const Glyph& glyph = glyphs[code];
  for (int line = 0; line < kCellHeight; ++line) {
    uint32_t* out = picture.pixels.data() +
                    static_cast<size_t>((row - 1) * kCellHeight + line) * kPictureWidth +
                    static_cast<size_t>(col - 1) * kCellWidth;
    // The cursor replaces all nine columns of these lines, even while the cell's text is in its
    // off phase.
    if (cursorHere && line >= kCursorFirstLine && line <= kCursorLastLine) {
      for (int x = 0; x < kCellWidth; ++x) out[x] = foreground;
      continue;
    }
    const uint8_t bits = glyphShown ? glyph.rows[line] : 0;
    for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? foreground : background;
    out[8] = joins && (bits & 0x01) ? foreground : background;
  }
}

void rasterise(const GlyphSet& glyphs, const console::window::Cells& cells, const Cursor& cursor,
               BlinkPhase phase, Picture& picture) {
  for (int row = 1; row <= console::window::kRows; ++row) {
    for (int col = 1; col <= console::window::kCols; ++col) {
      rasteriseCell(glyphs, cells, row, col, cursor, phase, picture);
    }
  }
}

bool anyBlinking(const console::window::Cells& cells) {
  // Attributes are the odd bytes, hence the start at 1 and the step of 2.
  for (size_t offset = 1; offset < cells.size(); offset += 2) {
    if (cells[offset] & 0x80) return true;
  }
  return false;
}

}  // namespace picture
