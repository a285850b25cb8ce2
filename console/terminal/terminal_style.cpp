/*
 * Works out the look of one screen cell by arithmetic and fixed tables, keeping no state between
 * calls. lookOf packs an attribute byte's colours into a pair number and puts what the pair cannot
 * hold into flags; pairColours undoes that packing, so the two formulas for a colour mode must
 * change together, along with the range given by pairCount. Glyphs take a separate path:
 * substituteOf gives an ASCII character for each code and adds a line-drawing shape where kLines
 * has one.
 */
#include "console/terminal/terminal_style.h"

#include <array>
#include <string_view>

namespace console {
namespace {

// Swaps bits 0 and 2, since DOS keeps blue in bit 0 and red in bit 2 while curses does the
// reverse: 3 (cyan, binary 011) becomes 6 (110), and 2, 5 and 7 stay put.
constexpr std::array<int, 8> kCursesOfDos = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<int, 16> kRgbOfDos = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// ASCII look-alikes: codes 0-31, then 127-255 (codes 32-126 are themselves).
constexpr std::string_view kLowAscii = " oovo+^o#o#mfdd*><|!PS_|^v><L-^v";
// Indexed by code - 127, so a character added or lost in one row shifts every later code; code 176
// is entry 49, the first of its row.
constexpr std::string_view kHighAscii =
    "^"                                                 // 127
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>"  // 128-175
    "###|++++++|+++++"                                  // 176-191
    "++++-++++++++=++"                                  // 192-207
    "+++++++++++#####"                                  // 208-223
    "aBGpEsutFOOd8fen=+><()/~o..vn2o ";                 // 224-255
static_assert(kLowAscii.size() == 32 && kHighAscii.size() == 129);

struct LineEntry {
  uint8_t code;
  LineGlyph line;
};

// Mixed single and double lines have no VT100 glyph; the single-line shape stands for them.
constexpr std::array<LineEntry, 66> kLines = {{
    {4, LineGlyph::diamond},
    {7, LineGlyph::bullet},
    {16, LineGlyph::rightArrow},
    {17, LineGlyph::leftArrow},
    {24, LineGlyph::upArrow},
    {25, LineGlyph::downArrow},
    {26, LineGlyph::rightArrow},
    {27, LineGlyph::leftArrow},
    {30, LineGlyph::upArrow},
    {31, LineGlyph::downArrow},
    {156, LineGlyph::sterling},
    {176, LineGlyph::board},
    {177, LineGlyph::checkerBoard},
    {178, LineGlyph::checkerBoard},
    {179, LineGlyph::vline},
    {180, LineGlyph::rtee},
    {181, LineGlyph::rtee},
    {182, LineGlyph::rtee},
    {183, LineGlyph::urcorner},
    {184, LineGlyph::urcorner},
    {185, LineGlyph::doubleRtee},
    {186, LineGlyph::doubleVline},
    {187, LineGlyph::doubleUrcorner},
    {188, LineGlyph::doubleLrcorner},
    {189, LineGlyph::lrcorner},
    {190, LineGlyph::lrcorner},
    {191, LineGlyph::urcorner},
    {192, LineGlyph::llcorner},
    {193, LineGlyph::btee},
    {194, LineGlyph::ttee},
    {195, LineGlyph::ltee},
    {196, LineGlyph::hline},
    {197, LineGlyph::plus},
    {198, LineGlyph::ltee},
    {199, LineGlyph::ltee},
    {200, LineGlyph::doubleLlcorner},
    {201, LineGlyph::doubleUlcorner},
    {202, LineGlyph::doubleBtee},
    {203, LineGlyph::doubleTtee},
    {204, LineGlyph::doubleLtee},
    {205, LineGlyph::doubleHline},
    {206, LineGlyph::doublePlus},
    {207, LineGlyph::btee},
    {208, LineGlyph::btee},
    {209, LineGlyph::ttee},
    {210, LineGlyph::ttee},
    {211, LineGlyph::llcorner},
    {212, LineGlyph::llcorner},
    {213, LineGlyph::ulcorner},
    {214, LineGlyph::ulcorner},
    {215, LineGlyph::plus},
    {216, LineGlyph::plus},
    {217, LineGlyph::lrcorner},
    {218, LineGlyph::ulcorner},
    // The VT100 set has no half blocks: the whole block stands for them too.
    {219, LineGlyph::block},
    {220, LineGlyph::block},
    {221, LineGlyph::block},
    {222, LineGlyph::block},
    {223, LineGlyph::block},
    {227, LineGlyph::pi},
    {241, LineGlyph::plusMinus},
    {242, LineGlyph::greaterEqual},
    {243, LineGlyph::lessEqual},
    {248, LineGlyph::degree},
    {249, LineGlyph::bullet},
    {250, LineGlyph::bullet},
}};

}  // namespace

int cursesColourOf(int dosColour) { return kCursesOfDos[dosColour & 7]; }

int rgbOf(int dosColour) { return kRgbOfDos[dosColour & 15]; }

int pairCount(ColourMode mode) {
  switch (mode) {
    case ColourMode::mono:
      return 1;
    case ColourMode::eight:
      return 64;
    case ColourMode::sixteen:
      return 128;
    case ColourMode::direct:
      // 128 colour combinations plus the unused pair 0: the pairs in use run from 1 to 128.
      return 129;
  }
  return 1;
}

// Pair numbers put light grey on black at 0 (fg XOR 7), so that curses' fixed pair 0 is that
// combination; 8-colour terminals offer only 64 pairs, 0 included.
PairColours pairColours(int pair, ColourMode mode) {
  switch (mode) {
    case ColourMode::mono:
      return {};
    case ColourMode::eight:
      return {cursesColourOf((pair % 8) ^ 7), cursesColourOf(pair / 8)};
    case ColourMode::sixteen: {
      const int fg = (pair % 16) ^ 7;
      // The XOR leaves bit 3 alone and cursesColourOf drops it, so it is added back: pair 25 gives
      // fg 9 ^ 7 = 14, whose low bits 6 become curses 3, plus 8 = 11, on background 1, curses 4.
      return {cursesColourOf(fg) + (fg & 8), cursesColourOf(pair / 16)};
    }
    case ColourMode::direct:
      return {rgbOf((pair - 1) % 16), rgbOf((pair - 1) / 16)};
  }
  return {};
}

CellLook lookOf(uint8_t attr, ColourMode mode) {
  CellLook look;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 7;
  // Bit 7 is blink, which is why the background above has only three bits.
  look.blink = (attr & 0x80) != 0;
  switch (mode) {
    case ColourMode::mono: {
      // The monochrome adapter: 0x70 reverse, 0x01 underline, all else normal; bit 3 bright and
      // bit 7 blink on top. Only the attribute 0x00 itself is invisible: 0x08, 0x80 and 0x88 are
      // normal text, bright or blinking.
      const int base = attr & 0x77;
      // The mask hides bits 3 and 7, so 0xF0 still counts as reverse and 0x09 as underline.
      look.reverse = base == 0x70;
      look.underline = base == 0x01;
      look.invisible = attr == 0x00;
      look.bold = (attr & 0x08) != 0;
      return look;
    }
    case ColourMode::eight:
      // 0x1E (yellow on blue) gives 1 * 8 + (6 ^ 7) = 9, with bold carrying the brightness the
      // pair has no room for.
      look.pair = bg * 8 + ((fg & 7) ^ 7);
      look.bold = (fg & 8) != 0;
      return look;
    case ColourMode::sixteen:
      look.pair = bg * 16 + (fg ^ 7);
      return look;
    case ColourMode::direct:
      // The 1 keeps black on black, 0x00, off pair 0; 0x1E becomes 1 + 16 + 14 = 31.
      look.pair = 1 + bg * 16 + fg;
      return look;
  }
  return look;
}

GlyphSubstitute substituteOf(uint8_t code) {
  GlyphSubstitute substitute;
  if (code < 32) {
    substitute.ascii = kLowAscii[code];
  } else if (code < 127) {
    substitute.ascii = static_cast<char>(code);
  } else {
    substitute.ascii = kHighAscii[code - 127];
  }
  // Codes absent from kLines keep LineGlyph::none; listed ones keep their ASCII character as well.
  for (const LineEntry& entry : kLines) {
    if (entry.code == code) substitute.line = entry.line;
  }
  return substitute;
}

}  // namespace console
