// Where the picture goes: 720 x 400 pixels shown at the shape of the display of the time, 4:3
// (720 x 540 at scale 1), as large as the window or canvas allows, centred in black bars; and the
// first window the largest whole multiple of that which fits the desktop. Pure.
#pragma once

namespace picture {

inline constexpr int kShownWidth = 720;
inline constexpr int kShownHeight = 540;

// The largest whole scale of 720 x 540 that fits `width` x `height` pixels; at least 1.
int initialScale(int width, int height);

struct Viewport {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Viewport&) const = default;
};

// The picture's place in an area of width x height pixels: the largest 4:3 area, centred.
Viewport viewportFor(int width, int height);

// How many times an axis of `source` pixels is repeated whole before the rest of the way to
// `shown` pixels is blended: the largest whole factor that fits, at least 1.
int wholeFactor(int source, int shown);

}  // namespace picture
