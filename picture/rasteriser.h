// Cells into pixels as the text-mode display drew them: 80 x 25 cells of 9 x 16 pixels, 720 x 400
// in all. A cell shows its glyph in the foreground colour (attribute bits 0-3) on the background
// (bits 4-6); its ninth column is background, except for the line and block codes 192-223, whose
// eighth column it repeats so that lines and blocks join. Bit 7 blinks: in the off phase the cell
// shows only its background (the background never blinks and is never bright). A shown cursor is
// the underline of its cell, scan lines 13 and 14, in the cell's foreground colour, blinking on
// its own faster rhythm. Pure.
#pragma once

#include <cstdint>
#include <vector>

#include "console/window/window_protocol.h"
#include "picture/blink_clock.h"
#include "picture/glyph_source.h"

namespace picture {

inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;
inline constexpr int kPictureWidth = console::window::kCols * kCellWidth;    // 720
inline constexpr int kPictureHeight = console::window::kRows * kCellHeight;  // 400
inline constexpr int kCursorFirstLine = 13;
inline constexpr int kCursorLastLine = 14;

struct Cursor {
  int row = 1;  // 1-25
  int col = 1;  // 1-80
  bool shown = false;
};

// 0xRRGGBB pixels, row by row from the top left.
struct Picture {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kPictureWidth * kPictureHeight);
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * kPictureWidth + x]; }
};

// Draws the cell (row, col), 1-based.
void rasteriseCell(const GlyphSet& glyphs, const console::window::Cells& cells, int row, int col,
                   const Cursor& cursor, BlinkPhase phase, Picture& picture);
void rasterise(const GlyphSet& glyphs, const console::window::Cells& cells, const Cursor& cursor,
               BlinkPhase phase, Picture& picture);

// Whether any cell has its blink bit set.
bool anyBlinking(const console::window::Cells& cells);

}  // namespace picture
