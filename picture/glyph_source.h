// The 256 glyphs of code page 437 as 8 x 16 bitmaps: from GNU Unifont's .hex file, or from a font
// the player names (a .hex file, or a PSF 1 or PSF 2 font with a Unicode table), whose missing
// glyphs Unifont fills. Codes 0, 32 and 255 are always blank. Plain file reading: no SDL. A font
// is a regular file of a bounded size; anything else is reported, never read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace picture {

inline constexpr int kGlyphRows = 16;

// Row 0 is the top; bit 7 of a row is its leftmost pixel.
struct Glyph {
  std::array<uint8_t, kGlyphRows> rows{};
  bool operator==(const Glyph&) const = default;
};
using GlyphSet = std::array<Glyph, 256>;

inline constexpr char kUnifontPath[] = "/usr/share/unifont/unifont.hex";
// The largest font file read: Unifont's .hex of the whole Basic Multilingual Plane is under 4 MiB.
inline constexpr size_t kMaxFontBytes = size_t{32} << 20;

// The glyphs of a font by Unicode code point, or why the font cannot be used.
struct FontGlyphs {
  std::map<char32_t, Glyph> byCodePoint;
  std::string error;  // empty when the font was read
};

// The font's glyphs of the code points in `wanted` (others are skipped unread where the format
// allows). Which format it is follows from its first bytes: the PSF magic numbers, else .hex.
FontGlyphs parseFont(std::string_view bytes, const std::set<char32_t>& wanted);

struct GlyphLoad {
  std::optional<GlyphSet> glyphs;
  std::string error;  // a sentence for standard error when there are no glyphs
};

// The glyphs from `fontPath` (empty: Unifont alone), their gaps filled from `unifontPath`.
GlyphLoad loadGlyphs(const std::string& fontPath, const std::string& unifontPath);

}  // namespace picture
