#include "picture/picture_scaler.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace picture {
std::vector<PictureScaler::Taps> PictureScaler::tapsFor(int source, int shown) {
  std::vector<Taps> out(static_cast<size_t>(std::max(shown, 0)));
  const int factor = wholeFactor(source, shown);
  for (int d = 0; d < shown; ++d) {
    if (shown % source == 0) {
      // The source pixel under the window pixel's centre.
      out[d].push_back({d / factor, kWhole});
      continue;
    }
    // Otherwise each window pixel is the average of the area it covers. Window pixel d covers
    // source [d * source, (d + 1) * source) in units of 1 / shown of a source pixel; each source
    // pixel i covers [i * shown, (i + 1) * shown). Above scale 1 that is the picture repeated by
    // the whole factor and blended the rest of the way: a window pixel covers at most two repeated
    // pixels, so only the one window pixel at a stroke's edge is a blend.
    const int64_t begin = static_cast<int64_t>(d) * source;
    const int64_t end = begin + source;
    uint32_t given = 0;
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

PictureScaler::PictureScaler(const Viewport& viewport)
    : viewport_(viewport),
      columnTaps_(tapsFor(kPictureWidth, viewport.width)),
      rowTaps_(tapsFor(kPictureHeight, viewport.height)) {
  const auto single = [](const Taps& taps) { return taps.size() == 1; };
  columnsWhole_ = std::all_of(columnTaps_.begin(), columnTaps_.end(), single);
  filtered_ = !columnsWhole_ || !std::all_of(rowTaps_.begin(), rowTaps_.end(), single);
  if (columnsWhole_) {
    for (const Taps& taps : columnTaps_) nearestColumn_.push_back(taps.front().index);
  }
}

void PictureScaler::paintRow(const Picture& picture, int row, int left, int right,
                             uint32_t* out) const {
  const Taps& rows = rowTaps_[row];
  if (columnsWhole_ && rows.size() == 1) {
    const uint32_t* line = picture.pixels.data() + rows[0].index * kPictureWidth;
    for (int x = left; x <= right; ++x) out[x] = line[nearestColumn_[x]];
    return;
  }
  for (int x = left; x <= right; ++x) {
    uint64_t red = 0;
    uint64_t green = 0;
    uint64_t blue = 0;
    for (const Tap& r : rows) {
      const uint32_t* line = picture.pixels.data() + r.index * kPictureWidth;
      for (const Tap& c : columnTaps_[x]) {
        const uint64_t weight = static_cast<uint64_t>(r.weight) * c.weight;
        const uint32_t pixel = line[c.index];
        red += weight * ((pixel >> 16) & 0xFF);
        green += weight * ((pixel >> 8) & 0xFF);
        blue += weight * (pixel & 0xFF);
      }
    }
    constexpr uint64_t kHalf = uint64_t{1} << 31;
    out[x] = static_cast<uint32_t>(((red + kHalf) >> 32) << 16 | ((green + kHalf) >> 32) << 8 |
                                   ((blue + kHalf) >> 32));
  }
}

Area PictureScaler::paint(const Picture& picture, int firstLine, int lastLine, uint32_t* pixels,
                          int pitch) const {
  return paint(picture, firstLine, lastLine, 0, kPictureWidth - 1, pixels, pitch);
}

Area PictureScaler::paint(const Picture& picture, int firstLine, int lastLine, int firstColumn,
                          int lastColumn, uint32_t* pixels, int pitch) const {
  firstLine = std::max(firstLine, 0);
  lastLine = std::min(lastLine, kPictureHeight - 1);
  firstColumn = std::max(firstColumn, 0);
  lastColumn = std::min(lastColumn, kPictureWidth - 1);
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
  Area area{viewport_.x + left, INT_MAX, viewport_.x + right, -1};
  const uint32_t* previous = nullptr;
  const Taps* previousTaps = nullptr;
  for (int row = 0; row < viewport_.height; ++row) {
    const Taps& taps = rowTaps_[row];
    if (taps.back().index < firstLine) continue;
    if (taps.front().index > lastLine) break;
    uint32_t* out = pixels + static_cast<size_t>(viewport_.y + row) * pitch + viewport_.x;
    // A row that takes the same source line as the row above (a repeated line) is a copy of it.
    if (previous && taps.size() == 1 && previousTaps->size() == 1 &&
        previousTaps->front().index == taps.front().index) {
      std::memcpy(out + left, previous + left, static_cast<size_t>(right - left + 1) * 4);
    } else {
      paintRow(picture, row, left, right, out);
    }
    previous = out;
    previousTaps = &taps;
    area.top = std::min(area.top, viewport_.y + row);
    area.bottom = viewport_.y + row;
  }
  return area.empty() ? Area{} : area;
}

}  // namespace picture
