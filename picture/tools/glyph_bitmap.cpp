// glyph-bitmap OUT [UNIFONT]: writes the 256 code-page glyphs as the picture library loads them
// (from GNU Unifont's .hex file) into OUT, 256 x 16 bytes: glyph by glyph, row 0 on top, bit 7
// the leftmost pixel. The browser page draws with it, so it needs no font of its own.
#include <cstdio>
#include <string>

#include "picture/glyph_source.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: glyph-bitmap OUT [UNIFONT]\n");
    return 2;
  }
  const std::string unifont = argc == 3 ? argv[2] : picture::kUnifontPath;
  const picture::GlyphLoad load = picture::loadGlyphs("", unifont);
  if (!load.glyphs) {
    std::fprintf(stderr, "glyph-bitmap: %s\n", load.error.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  for (const picture::Glyph& glyph : *load.glyphs) {
    std::fwrite(glyph.rows.data(), 1, glyph.rows.size(), out);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
