/*
 * Computes the starting scale by truncating division: 1920 x 1080 gives 2.
 */
#include "window_host/window_geometry.h"

#include <algorithm>

namespace window_host {

int initialScale(int width, int height) {
  return std::max(1, std::min(width / kShownWidth, height / kShownHeight));
}

}  // namespace window_host
