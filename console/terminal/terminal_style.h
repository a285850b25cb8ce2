// How a cell looks on a terminal: the colour pair and video attributes of an attribute byte in each
// colour mode, the monochrome rendering, and the stand-ins for glyphs a non-UTF-8 locale cannot
// show. Pure data and arithmetic; the terminal backend turns it into curses calls.
#pragma once

#include <cstdint>

namespace console {

// mono: no colours (or too few pairs); eight: 8 colours, bright as bold; sixteen: 16 colours or
// more, bright as colour + 8; direct: the terminal takes 24-bit colour values (*-direct entries).
enum class ColourMode { mono, eight, sixteen, direct };

struct CellLook {
  int pair = 0;  // colour pair (always 0 in mono)
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool invisible = false;  // drawn as a blank
};

CellLook lookOf(uint8_t attr, ColourMode mode);

// Pairs 0 .. pairCount(mode) - 1 are used. Pair 0 is curses' own white on black and is never
// initialised; in direct mode it is not used at all.
int pairCount(ColourMode mode);
struct PairColours {
  int fg = 7;  // colours numbered as curses numbers them (or 24-bit values in direct mode)
  int bg = 0;
};
PairColours pairColours(int pair, ColourMode mode);
// The curses colour of a DOS colour 0-7 (DOS counts blue, green, cyan, red; curses red, green,
// yellow, blue; DOS brown is curses yellow).
int cursesColourOf(int dosColour);
// The 24-bit value of a DOS colour 0-15 (brown is the dark yellow AA5500).
int rgbOf(int dosColour);

// What stands for a code page 437 glyph where the locale cannot encode its Unicode character:
// a VT100 line-drawing character where one fits, else an ASCII look-alike.
enum class LineGlyph {
  none,
  hline,
  vline,
  ulcorner,
  urcorner,
  llcorner,
  lrcorner,
  ltee,
  rtee,
  btee,
  ttee,
  plus,
  doubleHline,
  doubleVline,
  doubleUlcorner,
  doubleUrcorner,
  doubleLlcorner,
  doubleLrcorner,
  doubleLtee,
  doubleRtee,
  doubleBtee,
  doubleTtee,
  doublePlus,
  block,
  board,
  checkerBoard,
  diamond,
  degree,
  plusMinus,
  bullet,
  leftArrow,
  rightArrow,
  upArrow,
  downArrow,
  lessEqual,
  greaterEqual,
  pi,
  sterling,
};
struct GlyphSubstitute {
  LineGlyph line = LineGlyph::none;
  char ascii = ' ';  // used when line is none, and by curses where it lacks the line glyph
};
GlyphSubstitute substituteOf(uint8_t code);

}  // namespace console
