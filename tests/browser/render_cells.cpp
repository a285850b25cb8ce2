// render-cells: the picture the window host shows for a screen, for the page's tests to hold the
// canvas against. Reads the screen as a scripted console's dump (its first dump) or as the 4000
// raw bytes of the cell store, and writes the 720 x 400 picture as RGBA bytes, row by row,
// through the picture library with GNU Unifont's glyphs, as the window host draws it.
//
//   render-cells [--cursor ROW,COL] [--text-off] [--cursor-off] SCREEN OUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/cp437.h"
#include "picture/glyph_source.h"
#include "picture/rasteriser.h"

namespace {

namespace protocol = console::window;

int usage() {
  std::cerr << "usage: render-cells [--cursor ROW,COL] [--text-off] [--cursor-off] SCREEN OUT\n";
  return 2;
}

// One UTF-8 character from the front of `text`, which it removes; 0 for a malformed one.
char32_t takeCodePoint(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  text.remove_prefix(1);
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (more == 0) return 0;
  char32_t value = lead & (0x3F >> more);
  for (; more > 0 && !text.empty(); --more) {
    value = (value << 6) | (static_cast<unsigned char>(text[0]) & 0x3F);
    text.remove_prefix(1);
  }
  return more == 0 ? value : 0;
}

// The cells of the first dump in `text`, or false when it holds none.
bool cellsOfDump(const std::string& text, protocol::Cells& cells) {
  std::map<char32_t, uint8_t> codeOf;
  for (int code = 255; code >= 0; --code)
    codeOf[console::kCp437[code]] = static_cast<uint8_t>(code);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line) && line != "=== screen ===") {
  }
  if (!in) return false;
  for (int row = 0; row < protocol::kRows; ++row) {
    if (!std::getline(in, line)) return false;
    std::string_view rest = line;
    for (int col = 0; col < protocol::kCols; ++col) {
      if (rest.empty()) return false;
      const auto found = codeOf.find(takeCodePoint(rest));
      if (found == codeOf.end()) return false;
      cells[static_cast<size_t>(row) * protocol::kRowBytes + col * 2] = found->second;
    }
  }
  if (!std::getline(in, line) || line != "=== attributes ===") return false;
  for (int row = 0; row < protocol::kRows; ++row) {
    if (!std::getline(in, line) || line.size() != protocol::kCols * 2u) return false;
    for (int col = 0; col < protocol::kCols; ++col) {
      cells[static_cast<size_t>(row) * protocol::kRowBytes + col * 2 + 1] =
          static_cast<uint8_t>(std::stoi(line.substr(col * 2, 2), nullptr, 16));
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  picture::Cursor cursor;
  picture::BlinkPhase phase;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cursor" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d,%d", &cursor.row, &cursor.col) != 2) return usage();
      cursor.shown = true;
    } else if (arg == "--text-off") {
      phase.textOn = false;
    } else if (arg == "--cursor-off") {
      phase.cursorOn = false;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return usage();

  std::ifstream in(files[0], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  protocol::Cells cells{};
  if (bytes.size() == cells.size()) {
    std::copy(bytes.begin(), bytes.end(), cells.begin());
  } else if (!cellsOfDump(bytes, cells)) {
    std::cerr << "render-cells: " << files[0] << " is neither a screen dump nor 4000 cell bytes\n";
    return 1;
  }
  const picture::GlyphLoad glyphs = picture::loadGlyphs("", picture::kUnifontPath);
  if (!glyphs.glyphs) {
    std::cerr << "render-cells: " << glyphs.error << "\n";
    return 1;
  }
  picture::Picture picture;
  picture::rasterise(*glyphs.glyphs, cells, cursor, phase, picture);
  std::string rgba;
  rgba.reserve(picture.pixels.size() * 4);
  for (const uint32_t pixel : picture.pixels) {
    rgba += static_cast<char>(pixel >> 16);
    rgba += static_cast<char>(pixel >> 8);
    rgba += static_cast<char>(pixel);
    rgba += static_cast<char>(0xFF);
  }
  std::ofstream out(files[1], std::ios::binary);
  out << rgba;
  if (!out.flush()) {
    std::cerr << "render-cells: cannot write " << files[1] << "\n";
    return 1;
  }
  return 0;
}
