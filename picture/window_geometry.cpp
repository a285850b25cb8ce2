#include "picture/window_geometry.h"

#include <algorithm>

namespace picture {

int initialScale(int width, int height) {
  return std::max(1, std::min(width / kShownWidth, height / kShownHeight));
}

Viewport viewportFor(int width, int height) {
  // As SDL letterboxes a logical size: the axis that is too long is cut to 4:3 and centred.
  const double want = static_cast<double>(kShownWidth) / kShownHeight;
  const double real = height > 0 ? static_cast<double>(width) / height : want;
  if (width <= 0 || height <= 0) return {0, 0, 0, 0};
  if (want - real > -0.0001 && want - real < 0.0001) return {0, 0, width, height};
  if (want > real) {
    const int shown = static_cast<int>(kShownHeight * (static_cast<double>(width) / kShownWidth));
    return {0, (height - shown) / 2, width, shown};
  }
  const int shown = static_cast<int>(kShownWidth * (static_cast<double>(height) / kShownHeight));
  return {(width - shown) / 2, 0, shown, height};
}

int wholeFactor(int source, int shown) { return source > 0 ? std::max(1, shown / source) : 1; }

}  // namespace picture
