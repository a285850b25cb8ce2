// The rasteriser, pixel by pixel: glyph and colours, the ninth column, blinking, the cursor, and
// where each cell lies in the 720 x 400 picture.
#include "picture/rasteriser.h"

#include <gtest/gtest.h>

#include "picture/blink_clock.h"

namespace picture {
namespace {

using console::window::Cells;

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kGreen = 0x00AA00;
constexpr uint32_t kGrey = 0xAAAAAA;
constexpr uint32_t kBlue = 0x0000AA;
constexpr uint32_t kYellow = 0xFFFF55;
constexpr uint32_t kMarker = 0x123456;  // never a palette colour

// Glyph rows alternate: even rows 0xF1 (columns 1-4 and 8 lit), odd rows 0x00.
GlyphSet stripedGlyphs() {
  GlyphSet glyphs{};
  for (Glyph& glyph : glyphs) {
    for (int row = 0; row < kGlyphRows; row += 2) glyph.rows[row] = 0xF1;
  }
  glyphs[0] = Glyph{};
  return glyphs;
}

Cells cellsWith(int row, int col, uint8_t code, uint8_t attr) {
  Cells cells{};
  const size_t at = static_cast<size_t>(row - 1) * 160 + (col - 1) * 2;
  cells[at] = code;
  cells[at + 1] = attr;
  return cells;
}

// The 9 x 16 pixels the cell should show: glyph lit in `fg`, the rest `bg`; the ninth column
// repeats the eighth when `joins`.
std::vector<uint32_t> expectedCell(uint32_t fg, uint32_t bg, bool glyphShown, bool joins) {
  std::vector<uint32_t> out;
  for (int line = 0; line < 16; ++line) {
    const uint8_t bits = glyphShown && line % 2 == 0 ? 0xF1 : 0;
    for (int x = 0; x < 8; ++x) out.push_back(bits & (0x80 >> x) ? fg : bg);
    out.push_back(joins && (bits & 1) ? fg : bg);
  }
  return out;
}

std::vector<uint32_t> cellPixels(const Picture& picture, int row, int col) {
  std::vector<uint32_t> out;
  for (int y = (row - 1) * 16; y < row * 16; ++y) {
    for (int x = (col - 1) * 9; x < col * 9; ++x) out.push_back(picture.at(x, y));
  }
  return out;
}

Picture marked() {
  Picture picture;
  std::fill(picture.pixels.begin(), picture.pixels.end(), kMarker);
  return picture;
}

TEST(Rasteriser, CellsShowGlyphColoursAndTheNinthColumn) {
  const GlyphSet glyphs = stripedGlyphs();
  struct Case {
    const char* name;
    uint8_t code;
    uint8_t attr;
    BlinkPhase phase;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"green on black", 'A', 0x02, {}, expectedCell(kGreen, kBlack, true, false)},
      {"black on grey", 'A', 0x70, {}, expectedCell(kBlack, kGrey, true, false)},
      {"last code before the lines: no join",
       191,
       0x02,
       {},
       expectedCell(kGreen, kBlack, true, false)},
      {"first line code joins", 192, 0x02, {}, expectedCell(kGreen, kBlack, true, true)},
      {"last block code joins", 223, 0x1E, {}, expectedCell(kYellow, kBlue, true, true)},
      {"first code after the blocks: no join",
       224,
       0x02,
       {},
       expectedCell(kGreen, kBlack, true, false)},
      {"blinking, on phase", 'G', 0x8E, {true, true}, expectedCell(kYellow, kBlack, true, false)},
      {"blinking, off phase: background only",
       'G',
       0x8E,
       {false, true},
       expectedCell(kYellow, kBlack, false, false)},
      {"not blinking shows in the off phase",
       'G',
       0x0E,
       {false, false},
       expectedCell(kYellow, kBlack, true, false)},
      // Bit 7 is the blink, never a bright background: 0xF1 is blue on grey, blinking.
      {"blink bit with background 7",
       'B',
       0xF1,
       {true, true},
       expectedCell(kBlue, kGrey, true, false)},
  };
  for (const Case& c : cases) {
    const Cells cells = cellsWith(12, 40, c.code, c.attr);
    Picture picture = marked();
    rasteriseCell(glyphs, cells, 12, 40, Cursor{}, c.phase, picture);
    EXPECT_EQ(cellPixels(picture, 12, 40), c.expected) << c.name;
    // Only that cell's pixels were drawn.
    EXPECT_EQ(picture.at(40 * 9, 11 * 16), kMarker) << c.name;
    EXPECT_EQ(picture.at(39 * 9 - 1, 11 * 16), kMarker) << c.name;
    EXPECT_EQ(picture.at(39 * 9, 11 * 16 - 1), kMarker) << c.name;
    EXPECT_EQ(picture.at(39 * 9, 12 * 16), kMarker) << c.name;
  }
}

TEST(Rasteriser, TheCursorIsTheBlinkingUnderlineOfItsCell) {
  const GlyphSet glyphs = stripedGlyphs();
  const Cells cells = cellsWith(25, 80, 'X', 0x8E);
  const Cursor cursor{25, 80, true};
  Picture picture;

  rasteriseCell(glyphs, cells, 25, 80, cursor, {false, true}, picture);
  std::vector<uint32_t> expected = expectedCell(kYellow, kBlack, false, false);
  for (int line = kCursorFirstLine; line <= kCursorLastLine; ++line) {
    for (int x = 0; x < 9; ++x) expected[line * 9 + x] = kYellow;
  }
  EXPECT_EQ(cellPixels(picture, 25, 80), expected) << "on phase, over a blinking cell's off phase";

  rasteriseCell(glyphs, cells, 25, 80, cursor, {true, false}, picture);
  EXPECT_EQ(cellPixels(picture, 25, 80), expectedCell(kYellow, kBlack, true, false)) << "off phase";

  rasteriseCell(glyphs, cells, 25, 80, Cursor{25, 80, false}, {true, true}, picture);
  EXPECT_EQ(cellPixels(picture, 25, 80), expectedCell(kYellow, kBlack, true, false)) << "hidden";

  rasteriseCell(glyphs, cells, 25, 80, Cursor{25, 79, true}, {true, true}, picture);
  EXPECT_EQ(cellPixels(picture, 25, 80), expectedCell(kYellow, kBlack, true, false))
      << "the cursor in another cell";
}

TEST(Rasteriser, TheWholePictureIsEveryCellInItsPlace) {
  const GlyphSet glyphs = stripedGlyphs();
  Cells cells{};
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const size_t at = static_cast<size_t>(row - 1) * 160 + (col - 1) * 2;
      cells[at] = (row + col) % 2 ? 'A' : 0;
      cells[at + 1] = static_cast<uint8_t>(((row * 7 + col) % 8) << 4 | ((row + col * 3) % 16));
    }
  }
  Picture whole = marked();
  rasterise(glyphs, cells, Cursor{}, {}, whole);
  Picture byCell = marked();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) rasteriseCell(glyphs, cells, row, col, {}, {}, byCell);
  }
  EXPECT_EQ(whole.pixels, byCell.pixels);
  EXPECT_EQ(std::count(whole.pixels.begin(), whole.pixels.end(), kMarker), 0);
  // Row 25, column 80 ends the picture: its last pixel is the picture's last.
  EXPECT_EQ(cellPixels(whole, 25, 80).back(), whole.pixels.back());
}

TEST(Rasteriser, AnyBlinkingLooksAtAttributesOnly) {
  Cells cells{};
  EXPECT_FALSE(anyBlinking(cells));
  cells[2] = 0x80;  // a character code 128 does not blink
  EXPECT_FALSE(anyBlinking(cells));
  cells[3999] = 0x87;
  EXPECT_TRUE(anyBlinking(cells));
}

TEST(BlinkClock, TextTogglesEvery16FramesAndTheCursorEvery8) {
  EXPECT_EQ(blinkPhaseAt(0), (BlinkPhase{true, true}));
  EXPECT_EQ(blinkPhaseAt(114), (BlinkPhase{true, true}));  // 8 frames are 114.3 ms
  EXPECT_EQ(blinkPhaseAt(115), (BlinkPhase{true, false}));
  EXPECT_EQ(blinkPhaseAt(228), (BlinkPhase{true, false}));  // 16 frames are 228.6 ms
  EXPECT_EQ(blinkPhaseAt(229), (BlinkPhase{false, true}));
  EXPECT_EQ(blinkPhaseAt(458), (BlinkPhase{true, true}));  // 32 frames are 457.1 ms

  EXPECT_EQ(nextBlinkChange(0, true, false), 229u);
  EXPECT_EQ(nextBlinkChange(0, false, true), 115u);
  EXPECT_EQ(nextBlinkChange(0, true, true), 115u);
  EXPECT_EQ(nextBlinkChange(115, true, true), 229u);
  EXPECT_EQ(nextBlinkChange(0, false, false), UINT64_MAX);

  // Over a long run the next change is always a real change, and text turns ~4.4 times a second.
  int textTurns = 0;
  for (uint64_t t = 0; t < 70000;) {
    const uint64_t next = nextBlinkChange(t, true, false);
    ASSERT_GT(next, t);
    ASSERT_NE(blinkPhaseAt(next).textOn, blinkPhaseAt(next - 1).textOn) << next;
    ASSERT_EQ(blinkPhaseAt(next - 1).textOn, blinkPhaseAt(t).textOn) << t;
    t = next;
    ++textTurns;
  }
  // 306.25 phases in 70 s: 306 turns inside, and the one the last step finds beyond.
  EXPECT_EQ(textTurns, 307);
}

}  // namespace
}  // namespace picture
