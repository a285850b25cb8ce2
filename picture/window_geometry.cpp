#include "picture/window_geometry.h"

#include <algorithm>

namespace picture {

int initialScale(int width, int height) {
  return std::max(1, std::min(width / kShownWidth, height / kShownHeight));
}

}  // namespace picture
