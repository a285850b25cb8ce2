// Where the picture goes: 720 x 400 pixels shown at the shape of the display of the time, 4:3
// (720 x 540 at scale 1), and the first window the largest whole multiple of that which fits the
// desktop. Pure.
#pragma once

namespace picture {

inline constexpr int kShownWidth = 720;
inline constexpr int kShownHeight = 540;

// The largest whole scale of 720 x 540 that fits `width` x `height` pixels; at least 1.
int initialScale(int width, int height);

}  // namespace picture
