#include "window_host/window_icon.h"

#include <array>
#include <cstddef>

namespace window_host {
namespace {

// The icon's units: K black, Y the game's yellow, G its green.
constexpr std::array<const char*, kIconUnits> kUnits = {
    "KKKKKKKKKKKKKKKK", "KYKKYKKKKKKYKKYK", "KYKKYKKKKKKYKKYK", "KYYYYKKKKKKYYYYK",
    "KYYYYKKKKKKYYYYK", "KYYYYKYKKYKYYYYK", "KYKKYYYYYYYYKKYK", "KYKKYYYYYYYYKKYK",
    "KYYYYYYYYYYYYYYK", "KYYYYYYKKYYYYYYK", "KYYYYYKKKKYYYYYK", "KYYYYYKKKKYYYYYK",
    "KYYYYYKKKKYYYYYK", "GGGGGGGGGGGGGGGG", "GGGGGGGGGGGGGGGG", "GGGGGGGGGGGGGGGG",
};

uint32_t colourOf(char unit) {
  switch (unit) {
    case 'Y':
      return 0xFFFFFF55;
    case 'G':
      return 0xFF00AA00;
    default:
      return 0xFF000000;
  }
}

// Whether pixel (x, y) of a size x size tile lies inside its corners, rounded with a radius of
// two units; pixels are taken at their centres.
bool insideTile(int x, int y, int size) {
  const double radius = 2.0 * size / kIconUnits;
  const double cx = x + 0.5 < radius ? radius : (x + 0.5 > size - radius ? size - radius : x + 0.5);
  const double cy = y + 0.5 < radius ? radius : (y + 0.5 > size - radius ? size - radius : y + 0.5);
  const double dx = x + 0.5 - cx;
  const double dy = y + 0.5 - cy;
  return dx * dx + dy * dy <= radius * radius;
}

}  // namespace

std::vector<uint32_t> windowIcon(int size) {
  std::vector<uint32_t> out(static_cast<size_t>(size) * size, 0);
  const int unit = size / kIconUnits;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (insideTile(x, y, size))
        out[static_cast<size_t>(y) * size + x] = colourOf(kUnits[y / unit][x / unit]);
    }
  }
  return out;
}

}  // namespace window_host
