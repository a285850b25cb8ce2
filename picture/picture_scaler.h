// The 720 x 400 picture scaled into a window's or canvas's pixels, band by band: where it lies
// (4:3, letterboxed in black, centred), and which pixels show a band of picture lines, so that a
// change repaints only those. Each axis on its own: at a whole factor each pixel shows the picture
// pixel at its centre (sharp); between whole factors the picture is repeated by the largest whole
// factor and blended the rest of the way, each pixel the average of the area it covers (as the
// "sharp bilinear" of emulators approximates it): every stroke of a letter keeps the same weight
// with one soft pixel at each edge, never a stroke of one pixel beside one of two. Below 1 the
// same averaging keeps every line of a letter. Pure: the host hands it the pixel memory.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/rasteriser.h"
#include "picture/window_geometry.h"

namespace picture {

// Pixels left .. right, top .. bottom (inclusive) of the window; empty when left > right.
struct Area {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  bool empty() const { return left > right || top > bottom; }
  bool operator==(const Area&) const = default;
};

class PictureScaler {
 public:
  explicit PictureScaler(const Viewport& viewport);

  const Viewport& viewport() const { return viewport_; }
  // Whether some shown pixels are blends of picture pixels (an axis not at a whole factor).
  bool filtered() const { return filtered_; }

  // Paints the window pixels that show picture lines firstLine..lastLine, columns
  // firstColumn..lastColumn (all 720 when not given) into `pixels` (0xRRGGBB, `pitch` pixels a
  // row, the window's whole area), and says which those are.
  Area paint(const Picture& picture, int firstLine, int lastLine, uint32_t* pixels,
             int pitch) const;
  Area paint(const Picture& picture, int firstLine, int lastLine, int firstColumn, int lastColumn,
             uint32_t* pixels, int pitch) const;

 private:
  // The source pixels one window pixel takes along an axis, in order, with weights summing to
  // kWhole.
  struct Tap {
    int index = 0;
    uint32_t weight = 0;
  };
  using Taps = std::vector<Tap>;
  static constexpr uint32_t kWhole = 1 << 16;
  static std::vector<Taps> tapsFor(int source, int shown);

  // Window pixels left..right of viewport row `row` into out[left..right].
  void paintRow(const Picture& picture, int row, int left, int right, uint32_t* out) const;

  Viewport viewport_;
  std::vector<Taps> columnTaps_;  // by column of the viewport
  std::vector<Taps> rowTaps_;     // by row of the viewport
  bool columnsWhole_ = false;     // every column takes one source column
  bool filtered_ = false;
  std::vector<int> nearestColumn_;  // columnsWhole_: the one source column of each
};

}  // namespace picture
