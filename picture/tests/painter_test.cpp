// The painter redraws what looks different and nothing else: a changed cell's row band, only the
// blinking cells when the phase turns, the cursor's old and new cells, nothing for an unchanged
// screen; what it draws equals rasterising the whole screen afresh.
#include "picture/painter.h"

#include <gtest/gtest.h>

namespace picture {
namespace {

using console::window::Cells;

GlyphSet solidGlyphs() {
  GlyphSet glyphs{};
  for (Glyph& glyph : glyphs) glyph.rows.fill(0xFF);
  glyphs[0] = Glyph{};
  glyphs[32] = Glyph{};
  return glyphs;
}

void put(Cells& cells, int row, int col, uint8_t code, uint8_t attr) {
  const size_t at = static_cast<size_t>(row - 1) * 160 + (col - 1) * 2;
  cells[at] = code;
  cells[at + 1] = attr;
}

Picture fresh(const GlyphSet& glyphs, const Cells& cells, const Cursor& cursor, BlinkPhase phase) {
  Picture picture;
  rasterise(glyphs, cells, cursor, phase, picture);
  return picture;
}

TEST(Painter, RedrawsOnlyWhatLooksDifferentAndMatchesAFreshPicture) {
  const GlyphSet glyphs = solidGlyphs();
  Painter painter(glyphs);
  Cells cells{};
  const Cursor hidden;
  const BlinkPhase on{true, true};
  const BlinkPhase textOff{false, true};

  EXPECT_EQ(painter.show(cells, hidden, on), std::nullopt) << "a blank screen is already drawn";

  put(cells, 3, 10, 'A', 0x02);
  EXPECT_EQ(painter.show(cells, hidden, on), (LineBand{32, 47}));
  EXPECT_EQ(painter.show(cells, hidden, on), std::nullopt);

  // A phase turn with nothing blinking changes nothing; with a blinking cell, only its row.
  EXPECT_EQ(painter.show(cells, hidden, textOff), std::nullopt);
  put(cells, 20, 5, 'G', 0x9E);
  EXPECT_EQ(painter.show(cells, hidden, textOff), (LineBand{304, 319}));
  EXPECT_EQ(painter.show(cells, hidden, on), (LineBand{304, 319}));

  // The cursor's old and new cells both redraw (the hidden one stood at the top left).
  const Cursor at5{5, 1, true};
  const Cursor at9{9, 1, true};
  EXPECT_EQ(painter.show(cells, at5, on), (LineBand{0, 79}));
  EXPECT_EQ(painter.show(cells, at9, on), (LineBand{64, 143}));

  EXPECT_EQ(painter.picture().pixels, fresh(glyphs, cells, at9, on).pixels);
}

// The areas name the redrawn cells closely: two cells far apart are two areas, not the band
// between them; rows in a row with the same cells are one area; a cursor's move is its two cells.
TEST(Painter, ChangedAreasAreTheRedrawnCells) {
  const GlyphSet glyphs = solidGlyphs();
  Painter painter(glyphs);
  Cells cells{};
  const Cursor hidden;
  const BlinkPhase on{true, true};

  put(cells, 3, 70, '9', 0x0F);    // a count on a panel
  put(cells, 15, 30, 0x02, 0x0E);  // and a step far below it
  put(cells, 16, 30, ' ', 0x0E);
  ASSERT_EQ(painter.show(cells, hidden, on), (LineBand{32, 255}));
  EXPECT_EQ(painter.changedAreas(),
            (std::vector<PixelArea>{{32, 47, 621, 629}, {224, 255, 261, 269}}));

  put(cells, 5, 2, 'A', 0x07);
  put(cells, 5, 4, 'B', 0x07);
  painter.show(cells, hidden, on);
  EXPECT_EQ(painter.changedAreas(), (std::vector<PixelArea>{{64, 79, 9, 35}}));

  painter.show(cells, Cursor{9, 1, true}, on);
  painter.show(cells, Cursor{9, 3, true}, on);
  EXPECT_EQ(painter.changedAreas(), (std::vector<PixelArea>{{128, 143, 0, 26}}));
  EXPECT_FALSE(painter.show(cells, Cursor{9, 3, true}, on));
  EXPECT_TRUE(painter.changedAreas().empty());
  EXPECT_EQ(painter.picture().pixels, fresh(glyphs, cells, Cursor{9, 3, true}, on).pixels);
}

}  // namespace
}  // namespace picture
