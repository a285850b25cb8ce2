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

// Rows first .. last (inclusive) of the window; empty when first > last.
struct RowSpan {
  int first = 0;
  int last = -1;
  bool operator==(const RowSpan&) const = default;
};

class PictureScaler {
 public:
  explicit PictureScaler(const Viewport& viewport);

  const Viewport& viewport() const { return viewport_; }
  // Whether the picture is shown smaller than 720 pixels wide, and so averaged.
  bool filtered() const { return filtered_; }

  // Paints the window rows that show picture lines firstLine..lastLine into `pixels` (0xRRGGBB,
  // `pitch` pixels a row, the window's whole area), and says which rows those are.
  RowSpan paint(const picture::Picture& picture, int firstLine, int lastLine, uint32_t* pixels,
                int pitch) const;

 private:
  // The source pixels one window pixel takes along an axis, with weights summing to kWhole.
  struct Tap {
    int index = 0;
    uint32_t weight = 0;
  };
  using Taps = std::vector<Tap>;
  static constexpr uint32_t kWhole = 1 << 16;
  static std::vector<Taps> tapsFor(int source, int shown, bool filtered);

  void paintRow(const picture::Picture& picture, int row, uint32_t* out) const;

  Viewport viewport_;
  bool filtered_ = false;
  std::vector<Taps> columnTaps_;  // by column of the viewport
  std::vector<Taps> rowTaps_;     // by row of the viewport
};

}  // namespace window_host
