/*
 * Renders the screen in two passes over the same cells, rows and columns counted from 1.
 */
#include "console/script/screen_dump.h"

#include <cstdio>

#include "console/core/cp437.h"

namespace console {

std::string screenDump(const ScreenStore& screen) {
  std::string out = "=== screen ===\n";
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) out += cp437Utf8(screen.charAt(row, col));
    out += '\n';
  }
  out += "=== attributes ===\n";
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // Room for two digits and the terminator; zero padding writes attribute 7 as 07, keeping
      // columns aligned.
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", screen.attrAt(row, col));
      out += hex;
    }
    out += '\n';
  }
  out += "=== end ===\n";
  return out;
}

}  // namespace console
