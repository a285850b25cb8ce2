// The picture library behind a small C API for the page (picture.js / picture.wasm), so that the
// page draws pixel for pixel what the window host draws:
//   picture_create(glyphs) -> handle      glyphs: the 4096 bytes of glyphs.bin (256 glyphs of 16
//                                         rows, row 0 on top, bit 7 leftmost)
//   picture_cells(handle) -> uint8_t*     the 4000 bytes the page writes the cells into
//   picture_show(handle, cursorRow, cursorCol, cursorShown, textOn, cursorOn) -> int
//                                         redraws what looks different: first * 65536 + last + 1
//                                         of the band of pixel lines that changed, or 0; only
//                                         the changed areas' pixels are brought up to date
//   picture_changed_areas(handle, out) -> int
//                                         the areas the last show redrew (at most 25, one a row):
//                                         out[4k..4k+3] first line, last line, first column,
//                                         last column of area k; returns how many
//   picture_pixels(handle) -> uint8_t*    720 x 400 RGBA, as ImageData wants it
//   picture_any_blinking(handle) -> int   whether a shown cell has its blink bit
//   picture_blink_phase(ms, out2)         out2[0] text on, out2[1] cursor on, at ms
//   picture_next_blink_change(ms, textBlinks, cursorBlinks) -> double
//                                         the next turn of a phase that matters, or Infinity
//   picture_scale_to(handle, width, height) -> uint8_t*
//                                         the picture scaled as the window host scales it into
//                                         width x height RGBA pixels (the canvas at its shown
//                                         size), all painted now; from then on picture_show
//                                         paints the changed cells' pixels there too
//   picture_scaled_areas(handle) -> int32_t*
//                                         what the latest painting of the scaled pixels painted:
//                                         a count, then left, top, right, bottom (inclusive) of
//                                         each area
// And for a game shown from a server, the program messages read by the protocol's own codec:
//   picture_feed_create() -> feed         a screen feed of its own (blank screen, cursor at 1,1)
//   picture_feed(feed, bytes, length) -> int
//                                         reads the whole messages the bytes complete: every
//                                         present applied to the feed's cells and cursor, the
//                                         sound gathered; bits of what happened: 1 presented,
//                                         2 sound entries to play, 4 silence first (a stop came;
//                                         the entries are those after it), 8 malformed (nothing
//                                         more is read until picture_feed_restart)
//   picture_feed_cells(feed) -> uint8_t*  its 4000 bytes of cells
//   picture_feed_cursor(feed, out3)       out3: cursor row, column, shown
//   picture_feed_sound(feed) -> uint32_t* frequency, samples, ... of the last feed's entries
//   picture_feed_sound_count(feed) -> int how many entries
//   picture_feed_error(feed) -> char*     what was malformed ("" while nothing was)
//   picture_feed_restart(feed)            a new stream: a fresh reader, the screen kept
//   picture_key_message(text, length, out5) -> int
//                                         the key message of a key text into out5 (at most 5
//                                         bytes), its length, or 0 when the text is no key text
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "console/window/screen_feed.h"
#include "picture/blink_clock.h"
#include "picture/glyph_source.h"
#include "picture/painter.h"
#include "picture/picture_scaler.h"
#include "picture/rasteriser.h"

namespace {

struct PictureHandle {
  explicit PictureHandle(const picture::GlyphSet& set) : glyphs(set), painter(glyphs) {}
  picture::GlyphSet glyphs;
  picture::Painter painter;
  console::window::Cells cells{};
  std::vector<uint8_t> rgba =
      std::vector<uint8_t>(picture::kPictureWidth * picture::kPictureHeight * 4);

  std::optional<picture::PictureScaler> scaler;
  int scaledWidth = 0;
  std::vector<uint32_t> scaled;  // RGBA bytes once painted (the scaler writes 0xRRGGBB)
  std::vector<int32_t> scaledAreas{0};

  // Only the changed cells' pixels: a step of the hero is two small areas, not the band of lines
  // between the hero and the panel scaled again across the whole canvas.
  void paintScaled(const std::vector<picture::PixelArea>& areas) {
    scaledAreas.assign(1, 0);
    for (const picture::PixelArea& changed : areas) {
      const picture::Area area =
          scaler->paint(painter.picture(), changed.firstLine, changed.lastLine, changed.firstColumn,
                        changed.lastColumn, scaled.data(), scaledWidth);
      if (area.empty()) continue;
      for (int y = area.top; y <= area.bottom; ++y) {
        uint32_t* row = scaled.data() + static_cast<size_t>(y) * scaledWidth;
        for (int x = area.left; x <= area.right; ++x) {
          const uint32_t pixel = row[x];
          row[x] = 0xFF000000u | (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF);
        }
      }
      scaledAreas.insert(scaledAreas.end(), {area.left, area.top, area.right, area.bottom});
      ++scaledAreas[0];
    }
  }

  void convert(const picture::PixelArea& area) {
    const std::vector<uint32_t>& pixels = painter.picture().pixels;
    for (int line = area.firstLine; line <= area.lastLine; ++line) {
      const size_t start = static_cast<size_t>(line) * picture::kPictureWidth;
      for (size_t at = start + static_cast<size_t>(area.firstColumn);
           at <= start + static_cast<size_t>(area.lastColumn); ++at) {
        const uint32_t pixel = pixels[at];
        rgba[at * 4] = static_cast<uint8_t>(pixel >> 16);
        rgba[at * 4 + 1] = static_cast<uint8_t>(pixel >> 8);
        rgba[at * 4 + 2] = static_cast<uint8_t>(pixel);
        rgba[at * 4 + 3] = 255;
      }
    }
  }
};

// The painter merges a row's redrawn cells into one area and joins rows only into fewer areas:
// never more than one per row.
constexpr int kMaxAreas = console::window::kRows;

struct FeedHandle {
  console::window::ScreenFeed feed;
  std::vector<uint32_t> sound;  // the last feed's entries, two words each
};

uint64_t wholeMs(double ms) { return ms <= 0 ? 0 : static_cast<uint64_t>(ms); }

}  // namespace

extern "C" {

PictureHandle* picture_create(const uint8_t* glyphBytes) {
  picture::GlyphSet glyphs;
  for (int code = 0; code < 256; ++code) {
    std::memcpy(glyphs[code].rows.data(), glyphBytes + code * picture::kGlyphRows,
                picture::kGlyphRows);
  }
  auto* handle = new PictureHandle(glyphs);
  handle->convert({0, picture::kPictureHeight - 1, 0, picture::kPictureWidth - 1});
  return handle;
}

uint8_t* picture_cells(PictureHandle* handle) { return handle->cells.data(); }

int picture_show(PictureHandle* handle, int cursorRow, int cursorCol, int cursorShown, int textOn,
                 int cursorOn) {
  const picture::Cursor cursor{cursorRow, cursorCol, cursorShown != 0};
  const picture::BlinkPhase phase{textOn != 0, cursorOn != 0};
  const std::optional<picture::LineBand> band = handle->painter.show(handle->cells, cursor, phase);
  if (!band) return 0;
  for (const picture::PixelArea& area : handle->painter.changedAreas()) handle->convert(area);
  if (handle->scaler) handle->paintScaled(handle->painter.changedAreas());
  return band->first * 65536 + band->last + 1;
}

int picture_changed_areas(PictureHandle* handle, int32_t* out) {
  const std::vector<picture::PixelArea> areas = handle->painter.changedAreas();
  const size_t count = std::min(areas.size(), static_cast<size_t>(kMaxAreas));
  for (size_t k = 0; k < count; ++k) {
    out[4 * k] = areas[k].firstLine;
    out[4 * k + 1] = areas[k].lastLine;
    out[4 * k + 2] = areas[k].firstColumn;
    out[4 * k + 3] = areas[k].lastColumn;
  }
  return static_cast<int>(count);
}

uint8_t* picture_pixels(PictureHandle* handle) { return handle->rgba.data(); }

int picture_any_blinking(PictureHandle* handle) {
  return picture::anyBlinking(handle->painter.shownCells()) ? 1 : 0;
}

void picture_blink_phase(double ms, uint8_t* out2) {
  const picture::BlinkPhase phase = picture::blinkPhaseAt(wholeMs(ms));
  out2[0] = phase.textOn ? 1 : 0;
  out2[1] = phase.cursorOn ? 1 : 0;
}

double picture_next_blink_change(double ms, int textBlinks, int cursorBlinks) {
  const uint64_t next = picture::nextBlinkChange(wholeMs(ms), textBlinks != 0, cursorBlinks != 0);
  if (next == UINT64_MAX) return std::numeric_limits<double>::infinity();
  return static_cast<double>(next);
}

uint8_t* picture_scale_to(PictureHandle* handle, int width, int height) {
  handle->scaler.emplace(picture::viewportFor(width, height));
  handle->scaledWidth = width;
  // Black, opaque: the bars where the canvas is not 4:3.
  handle->scaled.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  handle->paintScaled({{0, picture::kPictureHeight - 1, 0, picture::kPictureWidth - 1}});
  return reinterpret_cast<uint8_t*>(handle->scaled.data());
}

int32_t* picture_scaled_areas(PictureHandle* handle) { return handle->scaledAreas.data(); }

FeedHandle* picture_feed_create() { return new FeedHandle(); }

int picture_feed(FeedHandle* handle, const uint8_t* bytes, int length) {
  const int result = handle->feed.feed(bytes, length > 0 ? static_cast<size_t>(length) : 0);
  handle->sound.clear();
  for (const console::window::SoundEntry& entry : handle->feed.soundEntries()) {
    handle->sound.push_back(entry.frequency);
    handle->sound.push_back(entry.samples);
  }
  return result;
}

const uint8_t* picture_feed_cells(FeedHandle* handle) { return handle->feed.cells().data(); }

void picture_feed_cursor(FeedHandle* handle, uint8_t* out3) {
  out3[0] = handle->feed.cursorRow();
  out3[1] = handle->feed.cursorCol();
  out3[2] = handle->feed.cursorShown() ? 1 : 0;
}

const uint32_t* picture_feed_sound(FeedHandle* handle) { return handle->sound.data(); }

int picture_feed_sound_count(FeedHandle* handle) {
  return static_cast<int>(handle->sound.size() / 2);
}

const char* picture_feed_error(FeedHandle* handle) { return handle->feed.error().c_str(); }

void picture_feed_restart(FeedHandle* handle) { handle->feed.restart(); }

int picture_key_message(const char* text, int length, uint8_t* out5) {
  if (length <= 0 || length > 2) return 0;
  const std::vector<uint8_t> bytes =
      console::window::keyMessage(std::string(text, static_cast<size_t>(length)));
  std::memcpy(out5, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

}  // extern "C"
