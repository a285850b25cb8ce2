// The 720 x 400 picture scaled into a window's pixels, band by band: where it lies (4:3,
// letterboxed in black, centred), and which window rows show a band of picture lines, so that a
// change repaints only those. At scale 1 or more each window pixel shows the picture pixel at its
// centre (nearest neighbour: sharp letters, every pixel at least once); below 1, where a display
// is smaller than 720 x 540, each window pixel is the average of the picture area it covers, so
// that no line of a letter is dropped. Pure: the host hands it the window's pixel memory.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/rasteriser.h"

namespace window_host {

struct Viewport {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Viewport&) const = default;
};

// The picture's place in a window of width x height pixels: the largest 4:3 area, centred.
Viewport viewportFor(int width, int height);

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
  // Whether the picture is shown smaller than 720 pixels wide, and so averaged.
  bool filtered() const { return filtered_; }

  // Paints the window pixels that show picture lines firstLine..lastLine, columns
  // firstColumn..lastColumn (all 720 when not given) into `pixels` (0xRRGGBB, `pitch` pixels a
  // row, the window's whole area), and says which those are.
  Area paint(const picture::Picture& picture, int firstLine, int lastLine, uint32_t* pixels,
             int pitch) const;
  Area paint(const picture::Picture& picture, int firstLine, int lastLine, int firstColumn,
             int lastColumn, uint32_t* pixels, int pitch) const;

 private:
  // The source pixels one window pixel takes along an axis, with weights summing to kWhole.
  struct Tap {
    int index = 0;
    uint32_t weight = 0;
  };
  using Taps = std::vector<Tap>;
  static constexpr uint32_t kWhole = 1 << 16;
  static std::vector<Taps> tapsFor(int source, int shown, bool filtered);

  // Window pixels left..right of viewport row `row` into out[left..right].
  void paintRow(const picture::Picture& picture, int row, int left, int right, uint32_t* out) const;

  Viewport viewport_;
  bool filtered_ = false;
  std::vector<Taps> columnTaps_;    // by column of the viewport
  std::vector<Taps> rowTaps_;       // by row of the viewport
  std::vector<int> nearestColumn_;  // unfiltered: the one source column of each
};

}  // namespace window_host
