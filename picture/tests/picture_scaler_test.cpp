// The picture scaled into a window: its 4:3 place, band repaints that leave the window as a
// whole repaint would, sharp pixels at whole factors, strokes of one weight between them, and no
// line lost below scale 1.
#include "picture/picture_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace picture {
namespace {

struct Window {
  int width;
  int height;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(width) * height);
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::string nameOf(const Window& window) {
  return std::to_string(window.width) + " x " + std::to_string(window.height);
}

// Every pixel different from its neighbours.
Picture patterned(uint32_t seed) {
  Picture out;
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i] = static_cast<uint32_t>((i * 2654435761u + seed) >> 8) & 0xFFFFFF;
  }
  return out;
}

TEST(PictureScaler, ThePictureIsTheLargestCentred4To3Area) {
  const struct {
    int width, height;
    Viewport expected;
  } cases[] = {
      {1440, 1080, {0, 0, 1440, 1080}}, {720, 540, {0, 0, 720, 540}},
      {1600, 900, {200, 0, 1200, 900}}, {800, 1000, {0, 200, 800, 600}},
      {1200, 500, {267, 0, 666, 500}},  {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(viewportFor(c.width, c.height), c.expected) << c.width << " x " << c.height;
  }
}

TEST(PictureScaler, AChangedAreaRepaintedLeavesTheWindowAsAWholeRepaintDoes) {
  const Picture before = patterned(1);
  // Two whole cell rows (a present of two rows), and one cell (the cursor's blink).
  const struct {
    int firstLine, lastLine, firstColumn, lastColumn;
  } changes[] = {{5 * 16, 7 * 16 - 1, 0, kPictureWidth - 1},
                 {12 * 16, 13 * 16 - 1, 9 * 40, 9 * 41 - 1}};
  for (const auto& change : changes) {
    Picture after = before;
    for (int y = change.firstLine; y <= change.lastLine; ++y) {
      for (int x = change.firstColumn; x <= change.lastColumn; ++x) {
        after.pixels[y * kPictureWidth + x] ^= 0x808080;
      }
    }
    for (Window window : {Window{1440, 1080}, Window{1600, 900}, Window{800, 1000},
                          Window{1200, 500}, Window{400, 300}}) {
      const PictureScaler scaler(viewportFor(window.width, window.height));
      const Viewport& v = scaler.viewport();
      EXPECT_EQ(scaler.paint(before, 0, kPictureHeight - 1, window.pixels.data(), window.width),
                (Area{v.x, v.y, v.x + v.width - 1, v.y + v.height - 1}))
          << nameOf(window);
      const Area area = scaler.paint(after, change.firstLine, change.lastLine, change.firstColumn,
                                     change.lastColumn, window.pixels.data(), window.width);
      Window whole{window.width, window.height};
      scaler.paint(after, 0, kPictureHeight - 1, whole.pixels.data(), whole.width);
      EXPECT_EQ(window.pixels, whole.pixels) << nameOf(window);
      // The change's pixels, and about only them: a pixel more on each side where pixels are
      // averaged across its edges.
      const int slack = scaler.filtered() ? 2 : 1;
      const int lines = change.lastLine - change.firstLine + 1;
      const int columns = change.lastColumn - change.firstColumn + 1;
      EXPECT_LE(area.bottom - area.top + 1, v.height * lines / kPictureHeight + slack)
          << nameOf(window);
      EXPECT_GE(area.bottom - area.top + 1, v.height * lines / kPictureHeight - 1)
          << nameOf(window);
      EXPECT_LE(area.right - area.left + 1, v.width * columns / kPictureWidth + slack)
          << nameOf(window);
      EXPECT_GE(area.right - area.left + 1, v.width * columns / kPictureWidth - 1)
          << nameOf(window);
    }
  }
}

TEST(PictureScaler, OnAnAxisAtAWholeFactorEachPixelIsThePicturePixelAtItsCentre) {
  // Stripes along the other axis, so that its blending leaves them as they are: 1440 x 1080 is
  // twice the picture across, 1600 x 1200 (a picture of 1600 x 1200) three times down.
  const struct {
    Window window;
    bool across;
  } cases[] = {{{1440, 1080}, true}, {{1600, 1200}, false}};
  for (auto [window, across] : cases) {
    Picture stripes;
    for (int y = 0; y < kPictureHeight; ++y) {
      for (int x = 0; x < kPictureWidth; ++x) {
        stripes.pixels[y * kPictureWidth + x] = (across ? x : y) * 0x010203u & 0xFFFFFF;
      }
    }
    const PictureScaler scaler(viewportFor(window.width, window.height));
    scaler.paint(stripes, 0, kPictureHeight - 1, window.pixels.data(), window.width);
    const Viewport& v = scaler.viewport();
    int wrong = 0;
    for (int y = 0; y < v.height; ++y) {
      for (int x = 0; x < v.width; ++x) {
        const int sx = static_cast<int>((x + 0.5) * kPictureWidth / v.width);
        const int sy = static_cast<int>((y + 0.5) * kPictureHeight / v.height);
        wrong += window.at(v.x + x, v.y + y) != stripes.at(sx, sy);
      }
    }
    EXPECT_EQ(wrong, 0) << nameOf(window);
  }
}

constexpr int kStrokeColumn = 3;
constexpr int kStrokeLine = 7;

// A stroke one picture pixel wide across the whole picture, in every cell at the same place: the
// strokes' phases against the window's pixels take every value there is.
Picture strokes(bool upright) {
  Picture out;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const bool lit = upright ? x % kCellWidth == kStrokeColumn : y % kCellHeight == kStrokeLine;
      out.pixels[y * kPictureWidth + x] = lit ? 0xFF0000 : 0;
    }
  }
  return out;
}

TEST(PictureScaler, BetweenWholeFactorsEveryStrokeHasTheSameWeightAndStaysSharp) {
  // 1280 x 800 shows the picture 1.42 times across and 1.92 times down; 1440 x 1080 2.7 times
  // down; 720 x 540 1.35 times down. Repeating the nearest pixel would make one stroke one pixel
  // and the next two (or two and three); blended, each takes its share of the light, and no
  // more pixels than the whole factor and a soft pixel on either side.
  const struct {
    Window window;
    bool upright;
  } cases[] = {
      {{1280, 800}, true}, {{1280, 800}, false}, {{1440, 1080}, false}, {{720, 540}, false}};
  for (auto shape : cases) {
    // Named, not bound: a lambda below takes them, which structured bindings cannot give it in
    // every compiler this builds with.
    Window& window = shape.window;
    const bool upright = shape.upright;
    const PictureScaler scaler(viewportFor(window.width, window.height));
    ASSERT_TRUE(scaler.filtered()) << nameOf(window);
    scaler.paint(strokes(upright), 0, kPictureHeight - 1, window.pixels.data(), window.width);
    const Viewport& v = scaler.viewport();
    const int source = upright ? kPictureWidth : kPictureHeight;
    const int shown = upright ? v.width : v.height;
    const int period = upright ? kCellWidth : kCellHeight;
    const int place = upright ? kStrokeColumn : kStrokeLine;  // of the stroke in its cell
    const double ratio = static_cast<double>(shown) / source;
    // Along one line of window pixels across the strokes, through the middle of the picture.
    const auto red = [&](int along) {
      const int x = upright ? along : v.width / 2;
      const int y = upright ? v.height / 2 : along;
      return static_cast<int>(window.at(v.x + x, v.y + y) >> 16);
    };
    for (int stroke = 0; stroke < source / period; ++stroke) {
      const int begin = static_cast<int>((stroke * period + place - 2) * ratio);
      const int end = static_cast<int>((stroke * period + place + 3) * ratio);
      double ink = 0;
      int lit = 0;
      for (int along = begin; along < end; ++along) {
        ink += red(along);
        lit += red(along) > 0;
      }
      ASSERT_NEAR(ink / (255 * ratio), 1.0, 0.01) << nameOf(window) << ", stroke " << stroke;
      ASSERT_LE(lit, wholeFactor(source, shown) + 2) << nameOf(window) << ", stroke " << stroke;
    }
  }
}

// The red of the window after lines firstLine..lastLine of `picture` are painted into it, black.
double redShown(const PictureScaler& scaler, const Picture& picture, int firstLine, int lastLine,
                Window& window) {
  std::fill(window.pixels.begin(), window.pixels.end(), 0);
  scaler.paint(picture, firstLine, lastLine, window.pixels.data(), window.width);
  double red = 0;
  for (uint32_t pixel : window.pixels) red += pixel >> 16;
  return red;
}

TEST(PictureScaler, BelowScale1EveryColumnAndLineOfThePictureShowsInProportion) {
  // At 1200 x 500 (a picture 666 pixels wide) nearest neighbour loses one column in 13; at
  // 400 x 300 nearly half. Averaged, each lit column and line keeps its share of the light:
  // its area scaled to the window. (Columns are lit in the first cell row, which is painted.)
  for (Window window : {Window{1200, 500}, Window{400, 300}}) {
    const PictureScaler scaler(viewportFor(window.width, window.height));
    ASSERT_TRUE(scaler.filtered()) << nameOf(window);
    const Viewport& v = scaler.viewport();
    const double columnArea = 255.0 * v.width * v.height * 16 / kPictureWidth / kPictureHeight;
    for (int x = 0; x < kPictureWidth; ++x) {
      Picture column;
      for (int y = 0; y < 16; ++y) column.pixels[y * kPictureWidth + x] = 0xFF0000;
      ASSERT_NEAR(redShown(scaler, column, 0, 15, window) / columnArea, 1.0, 0.02)
          << nameOf(window) << ", column " << x;
    }
    const double lineArea = 255.0 * v.width * v.height / kPictureHeight;
    for (int y = 0; y < kPictureHeight; ++y) {
      Picture line;
      for (int x = 0; x < kPictureWidth; ++x) line.pixels[y * kPictureWidth + x] = 0xFF0000;
      ASSERT_NEAR(redShown(scaler, line, y, y, window) / lineArea, 1.0, 0.02)
          << nameOf(window) << ", line " << y;
    }
    // An area of one colour stays exactly that colour.
    Picture grey;
    std::fill(grey.pixels.begin(), grey.pixels.end(), 0xAAAAAA);
    scaler.paint(grey, 0, kPictureHeight - 1, window.pixels.data(), window.width);
    EXPECT_EQ(window.at(v.x + v.width / 2, v.y + v.height / 2), 0xAAAAAAu) << nameOf(window);
  }
}

}  // namespace
}  // namespace picture
