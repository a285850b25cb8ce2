// How attribute bytes look on colour and monochrome terminals, and the glyph stand-ins.
#include "console/terminal/terminal_style.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace console {
namespace {

TEST(TerminalStyle, MonochromeRendering) {
  // The flags are listed in the order the rows below fill them, which differs from the order of
  // the fields in CellLook.
  struct Case {
    uint8_t attr;
    bool reverse, underline, invisible, bold, blink;
  };
  const std::vector<Case> cases = {
      {0x02, false, false, false, false, false},  // ordinary green text: normal
      {0x04, false, false, false, false, false},
      {0x07, false, false, false, false, false},
      {0x0B, false, false, false, true, false},  // light cyan: bright
      {0x0E, false, false, false, true, false},
      {0x0F, false, false, false, true, false},
      {0x8E, false, false, false, true, true},   // blinking yellow: bright, blinking
      {0x70, true, false, false, false, false},  // black on grey: reverse video
      {0xF0, true, false, false, false, true},
      {0x01, false, true, false, false, false},  // underline
      {0x09, false, true, false, true, false},   // bright underline
      {0x00, false, false, true, false, false},  // invisible: only this attribute
      {0x08, false, false, false, true, false},  // normal text, bright
      {0x80, false, false, false, false, true},  // normal text, blinking
      {0x88, false, false, false, true, true},   // normal text, bright and blinking
      {0x17, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    const CellLook look = lookOf(c.attr, ColourMode::mono);
    // The cast to int matters: a uint8_t would be printed as a character, not as a hex number.
    SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int(c.attr));
    EXPECT_EQ(look.reverse, c.reverse);
    EXPECT_EQ(look.underline, c.underline);
    EXPECT_EQ(look.invisible, c.invisible);
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.blink, c.blink);
    // Mono has the single pair 0, so the whole look has to come from the flags.
    EXPECT_EQ(look.pair, 0);
  }
}

// The expected numbers are written out here rather than read from the table under test, so a
// changed entry shows up as a failure.
TEST(TerminalStyle, DosColoursInCursesOrder) {
  // black, blue, green, cyan, red, magenta, brown (curses yellow), light grey (curses white)
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int dos = 0; dos < 8; ++dos) EXPECT_EQ(cursesColourOf(dos), expected[dos]) << dos;
  EXPECT_EQ(rgbOf(6), 0xAA5500);
  // Bright yellow is plain FFFF55, without the lowered green that sets brown apart.
  EXPECT_EQ(rgbOf(14), 0xFFFF55);
}

// Every attribute byte's pair shows its foreground and background, bright by +8 or by bold.
TEST(TerminalStyle, EveryAttributeGetsItsColours) {
  // Mono is left out because it carries no colours in its pairs and does use the flags that must
  // stay off here.
  for (ColourMode mode : {ColourMode::eight, ColourMode::sixteen, ColourMode::direct}) {
    std::set<int> pairsUsed;
    // An int counter is needed, as a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int attr = 0; attr < 256; ++attr) {
      SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " attribute " << attr);
      const int fg = attr & 15;
      const int bg = (attr >> 4) & 7;
      const CellLook look = lookOf(static_cast<uint8_t>(attr), mode);
      // ASSERT stops the test here, before a pair outside the mode's range is passed to
      // pairColours.
      ASSERT_GE(look.pair, 0);
      ASSERT_LT(look.pair, pairCount(mode));
      pairsUsed.insert(look.pair);
      // The round trip: the attribute is packed by lookOf and unpacked by pairColours, so a change
      // to only one of the two formulas fails below.
      const PairColours colours = pairColours(look.pair, mode);
      EXPECT_EQ(look.blink, (attr & 0x80) != 0);
      EXPECT_FALSE(look.reverse || look.underline || look.invisible);
      switch (mode) {
        case ColourMode::eight:
          // cursesColourOf looks at the low three bits only, so foregrounds 2 and 10 expect the
          // same colour and bold has to tell them apart.
          EXPECT_EQ(colours.fg, cursesColourOf(fg));
          EXPECT_EQ(colours.bg, cursesColourOf(bg));
          EXPECT_EQ(look.bold, fg >= 8);
          break;
        case ColourMode::sixteen:
          EXPECT_EQ(colours.fg, cursesColourOf(fg) + (fg & 8));
          EXPECT_EQ(colours.bg, cursesColourOf(bg));
          EXPECT_FALSE(look.bold);
          break;
        // Only direct mode gets here, given the list of modes in the outer loop.
        default:
          EXPECT_EQ(colours.fg, rgbOf(fg));
          EXPECT_EQ(colours.bg, rgbOf(bg));
          EXPECT_NE(look.pair, 0);
          EXPECT_FALSE(look.bold);
          break;
      }
    }
    // The 256 attributes fold in half because blink is not part of the pair, leaving 128; in eight
    // mode brightness is not part of it either, leaving 64. Together with the range checks this
    // shows that no two colour combinations share a pair and that no usable pair is left over.
    EXPECT_EQ(static_cast<int>(pairsUsed.size()), mode == ColourMode::eight ? 64 : 128);
  }
  // curses' fixed pair 0 (white on black) is light grey on black.
  EXPECT_EQ(lookOf(0x07, ColourMode::eight).pair, 0);
  // Background 0 and 7 ^ 7 = 0 give pair 0, which sixteen mode must share with curses too.
  EXPECT_EQ(lookOf(0x07, ColourMode::sixteen).pair, 0);
}

TEST(TerminalStyle, GlyphStandIns) {
  struct Case {
    uint8_t code;
    LineGlyph line;
    char ascii;
  };
  // Codes 0, 127 and 255 sit at the edges of the two ASCII tables, where a shifted index would
  // show first. Code 181, a mixed single and double line, expects the single shape.
  const std::vector<Case> cases = {
      {0, LineGlyph::none, ' '},           {65, LineGlyph::none, 'A'},
      {130, LineGlyph::none, 'e'},         {1, LineGlyph::none, 'o'},
      {17, LineGlyph::leftArrow, '<'},     {196, LineGlyph::hline, '-'},
      {179, LineGlyph::vline, '|'},        {217, LineGlyph::lrcorner, '+'},
      {205, LineGlyph::doubleHline, '='},  {201, LineGlyph::doubleUlcorner, '+'},
      {181, LineGlyph::rtee, '+'},         {223, LineGlyph::block, '#'},
      {177, LineGlyph::checkerBoard, '#'}, {248, LineGlyph::degree, 'o'},
      {127, LineGlyph::none, '^'},         {255, LineGlyph::none, ' '},
  };
  for (const Case& c : cases) {
    const GlyphSubstitute substitute = substituteOf(c.code);
    EXPECT_EQ(substitute.line, c.line) << int(c.code);
    EXPECT_EQ(substitute.ascii, c.ascii) << int(c.code);
  }
  // Printable ASCII must stand for itself; 127 is excluded because it has a look-alike instead.
  for (int code = 33; code < 127; ++code) {
    EXPECT_EQ(substituteOf(static_cast<uint8_t>(code)).ascii, code);
  }
}

}  // namespace
}  // namespace console
