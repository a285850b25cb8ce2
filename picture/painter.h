// The picture as last drawn, brought up to date cell by cell: a host hands it the cells, the
// cursor and the blink phase each time it shows the screen, and it redraws only the cells that
// look different (changed bytes, blinking cells whose phase turned, the cursor's old and new
// cells), telling which band of pixel lines changed and, more closely, which areas of it: a step
// of the hero and the turn count on the panel are two small areas, not the band between them.
// Pure: the host puts the band or the areas on its display.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "console/window/window_protocol.h"
#include "picture/blink_clock.h"
#include "picture/glyph_source.h"
#include "picture/rasteriser.h"

namespace picture {

// Pixel lines first .. last (inclusive) of the 400.
struct LineBand {
  int first = 0;
  int last = 0;
  bool operator==(const LineBand&) const = default;
};

// Pixel lines firstLine .. lastLine, pixel columns firstColumn .. lastColumn (inclusive).
struct PixelArea {
  int firstLine = 0;
  int lastLine = 0;
  int firstColumn = 0;
  int lastColumn = 0;
  bool operator==(const PixelArea&) const = default;
};

class Painter {
 public:
  // Starts from a blank screen, drawn whole.
  explicit Painter(const GlyphSet& glyphs);

  // The band that changed, or nothing when the picture looks as before.
  std::optional<LineBand> show(const console::window::Cells& cells, const Cursor& cursor,
                               BlinkPhase phase);

  // What the latest show() redrew, as areas of whole cells: for each row the cells from its first
  // redrawn one to its last, rows that follow one another with the same cells taken together.
  std::vector<PixelArea> changedAreas() const;

  const Picture& picture() const { return picture_; }
  const console::window::Cells& shownCells() const { return shown_; }
  const Cursor& shownCursor() const { return shownCursor_; }

 private:
  const GlyphSet& glyphs_;
  console::window::Cells shown_{};
  Cursor shownCursor_;
  BlinkPhase shownPhase_;
  Picture picture_;
  // The columns of each row the latest show() redrew, 1-based; none where first > last.
  struct Columns {
    int first = console::window::kCols + 1;
    int last = 0;
  };
  std::array<Columns, console::window::kRows> redrawn_{};
};

}  // namespace picture
