// Any bytes as a font the player names (.hex, PSF 1 or PSF 2): the parser yields glyphs or a
// reason, and never reads outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "console/core/cp437.h"
#include "picture/glyph_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::set<char32_t> wanted(console::kCp437.begin(), console::kCp437.end());
  const picture::FontGlyphs font =
      picture::parseFont(std::string_view(reinterpret_cast<const char*>(data), size), wanted);
  if (!font.error.empty() && !font.byCodePoint.empty()) std::abort();
  for (const auto& [codePoint, glyph] : font.byCodePoint) {
    if (!wanted.count(codePoint)) std::abort();
  }
  return 0;
}
