/*
 * Fits a picture into a 4:3 viewport of a window's pixels. The constructor works out once, for
 * each viewport column and row, which source pixels feed it and with what weight; painting only
 * looks these tables up, so a viewport of another size needs a new scaler. paint narrows a changed
 * range of the picture to the window columns and rows that take from it, and has paintRow sample
 * them. Pixels outside the viewport are not written, so the caller draws the bars.
 */
#include "window_host/picture_scaler.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "picture/window_geometry.h"

namespace window_host {

Viewport viewportFor(int width, int height) {
  // As SDL letterboxes a logical size: the axis that is too long is cut to 4:3 and centred.
  const double want = static_cast<double>(picture::kShownWidth) / picture::kShownHeight;
  // A height of 0 borrows the wanted ratio to avoid dividing by zero; the next line then returns
  // an empty viewport.
  const double real = height > 0 ? static_cast<double>(width) / height : want;
  if (width <= 0 || height <= 0) return {0, 0, 0, 0};
  // Ratios this close take the whole window, so truncating a computed side cannot leave a thin
  // bar.
  if (want - real > -0.0001 && want - real < 0.0001) return {0, 0, width, height};
  if (want > real) {
    // A 720 x 900 window gives shown = 540 * 1 = 540, with (900 - 540) / 2 = 180 rows above it.
    const int shown = static_cast<int>(picture::kShownHeight *
                                       (static_cast<double>(width) / picture::kShownWidth));
    return {0, (height - shown) / 2, width, shown};
  }
  const int shown = static_cast<int>(picture::kShownWidth *
                                     (static_cast<double>(height) / picture::kShownHeight));
  return {(width - shown) / 2, 0, shown, height};
}

std::vector<PictureScaler::Taps> PictureScaler::tapsFor(int source, int shown, bool filtered) {
  std::vector<Taps> out(static_cast<size_t>(std::max(shown, 0)));
  for (int d = 0; d < shown; ++d) {
    if (!filtered) {
      // The source pixel under the window pixel's centre.
      const int index = static_cast<int>((2 * static_cast<int64_t>(d) + 1) * source / (2 * shown));
      // With 720 source pixels on 1440, d = 3 gives 7 * 720 / 2880 = 1.
      out[d].push_back({std::min(index, source - 1), kWhole});
      continue;
    }
    // Window pixel d covers source [d * source, (d + 1) * source) in units of 1 / shown of a
    // source pixel; each source pixel i covers [i * shown, (i + 1) * shown).
    const int64_t begin = static_cast<int64_t>(d) * source;
    const int64_t end = begin + source;
    uint32_t given = 0;
    // With 720 source pixels on 480, d = 0 covers 0 to 720: pixel 0 overlaps by 480 and pixel 1 by
    // 240, giving weights 43690 and 21845. They sum to 65535, so pixel 0 gets the missing 1 below.
    for (int64_t i = begin / shown; i < source && i * shown < end; ++i) {
      const int64_t overlap = std::min(end, (i + 1) * shown) - std::max(begin, i * shown);
      if (overlap <= 0) continue;
      const auto weight = static_cast<uint32_t>(overlap * kWhole / source);
      out[d].push_back({static_cast<int>(i), weight});
      given += weight;
    }
    // What rounding left goes to the largest share, so that an area of one colour stays it.
    auto largest = std::max_element(out[d].begin(), out[d].end(),
                                    [](const Tap& a, const Tap& b) { return a.weight < b.weight; });
    largest->weight += kWhole - given;
  }
  return out;
}

// filtered_ must stay declared before the two tap tables: members are initialised in declaration
// order, and tapsFor reads it.
PictureScaler::PictureScaler(const Viewport& viewport)
    : viewport_(viewport),
      filtered_(viewport.width < picture::kPictureWidth),
      columnTaps_(tapsFor(picture::kPictureWidth, viewport.width, filtered_)),
      rowTaps_(tapsFor(picture::kPictureHeight, viewport.height, filtered_)) {
  for (const Taps& taps : columnTaps_) nearestColumn_.push_back(taps.front().index);
}

void PictureScaler::paintRow(const picture::Picture& picture, int row, int left, int right,
                             uint32_t* out) const {
  const Taps& rows = rowTaps_[row];
  if (!filtered_) {
    const uint32_t* line = picture.pixels.data() + rows[0].index * picture::kPictureWidth;
    for (int x = left; x <= right; ++x) out[x] = line[nearestColumn_[x]];
    return;
  }
  for (int x = left; x <= right; ++x) {
    uint64_t red = 0;
    uint64_t green = 0;
    uint64_t blue = 0;
    for (const Tap& r : rows) {
      const uint32_t* line = picture.pixels.data() + r.index * picture::kPictureWidth;
      for (const Tap& c : columnTaps_[x]) {
        const uint64_t weight = static_cast<uint64_t>(r.weight) * c.weight;
        const uint32_t pixel = line[c.index];
        red += weight * ((pixel >> 16) & 0xFF);
        green += weight * ((pixel >> 8) & 0xFF);
        blue += weight * (pixel & 0xFF);
      }
    }
    // Row and column weights each sum to 2^16, so their products sum to 2^32: the shift by 32
    // divides by that, and adding half of it first rounds to nearest.
    constexpr uint64_t kHalf = uint64_t{1} << 31;
    out[x] = static_cast<uint32_t>(((red + kHalf) >> 32) << 16 | ((green + kHalf) >> 32) << 8 |
                                   ((blue + kHalf) >> 32));
  }
}

Area PictureScaler::paint(const picture::Picture& picture, int firstLine, int lastLine,
                          uint32_t* pixels, int pitch) const {
  return paint(picture, firstLine, lastLine, 0, picture::kPictureWidth - 1, pixels, pitch);
}

// The range only selects window pixels. An averaged pixel on its edge also reads source pixels
// outside it, so the whole picture must be current.
Area PictureScaler::paint(const picture::Picture& picture, int firstLine, int lastLine,
                          int firstColumn, int lastColumn, uint32_t* pixels, int pitch) const {
  firstLine = std::max(firstLine, 0);
  lastLine = std::min(lastLine, picture::kPictureHeight - 1);
  firstColumn = std::max(firstColumn, 0);
  lastColumn = std::min(lastColumn, picture::kPictureWidth - 1);
  if (firstLine > lastLine || firstColumn > lastColumn) return {};
  // The viewport's columns that take a source column of the range (the taps run in order).
  int left = viewport_.width;
  int right = -1;
  for (int x = 0; x < viewport_.width; ++x) {
    const Taps& taps = columnTaps_[x];
    if (taps.back().index < firstColumn) continue;
    if (taps.front().index > lastColumn) break;
    left = std::min(left, x);
    right = x;
  }
  if (left > right) return {};
  // The inverted top and bottom make the area empty until a row is painted; if none is, as in a
  // viewport of height 0, the default Area is returned.
  Area area{viewport_.x + left, INT_MAX, viewport_.x + right, -1};
  const uint32_t* previous = nullptr;
  int previousLine = -1;
  for (int row = 0; row < viewport_.height; ++row) {
    const Taps& taps = rowTaps_[row];
    if (taps.back().index < firstLine) continue;
    if (taps.front().index > lastLine) break;
    uint32_t* out = pixels + static_cast<size_t>(viewport_.y + row) * pitch + viewport_.x;
    // Nearest neighbour repeats a line on the rows below it: copied, not sampled again.
    if (!filtered_ && previous && previousLine == taps[0].index) {
      std::memcpy(out + left, previous + left, static_cast<size_t>(right - left + 1) * 4);
    } else {
      paintRow(picture, row, left, right, out);
    }
    previous = out;
    previousLine = taps[0].index;
    area.top = std::min(area.top, viewport_.y + row);
    area.bottom = viewport_.y + row;
  }
  return area.empty() ? Area{} : area;
}

}  // namespace window_host
