// The picture as last drawn, brought up to date cell by cell: a host hands it the cells, the
// cursor and the blink phase each time it shows the screen, and it redraws only the cells that
// look different (changed bytes, blinking cells whose phase turned, the cursor's old and new
// cells), telling which band of pixel lines changed. Pure: the host puts the band on its display.
#pragma once

#include <optional>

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

class Painter {
 public:
  // Starts from a blank screen, drawn whole.
  explicit Painter(const GlyphSet& glyphs);

  // The band that changed, or nothing when the picture looks as before.
  std::optional<LineBand> show(const console::window::Cells& cells, const Cursor& cursor,
                               BlinkPhase phase);

  const Picture& picture() const { return picture_; }
  const console::window::Cells& shownCells() const { return shown_; }
  const Cursor& shownCursor() const { return shownCursor_; }

 private:
  const GlyphSet& glyphs_;
  console::window::Cells shown_{};
  Cursor shownCursor_;
  BlinkPhase shownPhase_;
  Picture picture_;
};

}  // namespace picture
