/*
 * Opens an SDL window and shows a picture in it by one of two paths, which open settles: a
 * renderer that scales a texture, or a scaler that writes into the window's own surface.
 * Afterwards a non-null renderer_ is what selects the path in update, redraw and drawableSize.
 * update passes on changed areas, while redraw also renews the black bars. On the surface path
 * both go through surface(), which fetches the current pixels and keeps scaler_ matched to their
 * size.
 */
#include "window_host/sdl_display.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "picture/window_geometry.h"
#include "window_host/window_icon.h"
#include "window_host/x11_window.h"

namespace window_host {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // glGetString's GL_RENDERER
constexpr int kIconPixels = 64;

// Whether a graphics processor could render here: Linux gives every one a render node. Without
// one any OpenGL would be drawn by the processor, so none is even loaded.
bool renderNodeExists() {
  std::error_code error;
  // Given an error code, the iterator does not throw when the directory cannot be opened: it
  // equals the end, the loop is skipped and the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// Whether the renderer draws on the processor after all: SDL's software renderer, or an OpenGL
// that Mesa draws in software (as under a virtual X server, or without a driver for the GPU).
bool rendersInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  // When in doubt the renderer is kept: a failed query here, or a missing GL name below, counts as
  // not software.
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (!(info.flags & SDL_RENDERER_ACCELERATED)) return true;
  if (!std::string_view(info.name).starts_with("opengl")) return false;
  using GetString = const unsigned char* (*)(unsigned);
  // glGetString needs a current OpenGL context, so this may run only once the renderer has been
  // created.
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  const std::string_view glRenderer = name ? reinterpret_cast<const char*>(name) : "";
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (glRenderer.find(software) != std::string_view::npos) return true;
  }
  return false;
}

// Both formats hold red, green and blue in the same bits and differ only in the meaning of the top
// byte, so 0xRRGGBB values can be stored unconverted.
bool isXrgb8888(const SDL_Surface* surface) {
  const uint32_t format = surface->format->format;
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

std::unique_ptr<SdlDisplay> SdlDisplay::open(const char* title, std::string& error) {
  // Owned from the start, so that each early return below releases through the destructor whatever
  // was already created.
  std::unique_ptr<SdlDisplay> display(new SdlDisplay());
  // The preset size stands in when neither bounds call fills the rectangle.
  SDL_Rect usable{0, 0, picture::kShownWidth, picture::kShownHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = picture::initialScale(usable.w, usable.h);
  display->window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      picture::kShownWidth * scale, picture::kShownHeight * scale,
                                      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!display->window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  // Below one picture at scale 1 letters lose their lines; only a smaller desktop goes below.
  SDL_SetWindowMinimumSize(display->window_, std::min(picture::kShownWidth, usable.w),
                           std::min(picture::kShownHeight, usable.h));
  display->managed_ = x11_window::windowManagerRuns(display->window_);
  std::vector<uint32_t> icon = windowIcon(kIconPixels);
  // The surface borrows the memory of `icon` rather than copying it, so the vector must outlive
  // it. Without a surface the window merely goes without this icon.
  if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
          icon.data(), kIconPixels, kIconPixels, 32, kIconPixels * 4, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(display->window_, surface);
    SDL_FreeSurface(surface);
  }

  // A renderer the user names (SDL_RENDER_DRIVER) is used as asked.
  const bool rendererAsked = std::getenv("SDL_RENDER_DRIVER") != nullptr;
  if (rendererAsked || renderNodeExists()) {
    if (!display->openRenderer(error)) return nullptr;
    if (rendererAsked || !rendersInSoftware(display->renderer_)) return display;
    // The texture belongs to the renderer and goes first. Both pointers must be cleared: a
    // renderer_ left set would send later drawing down the renderer path, and the destructor would
    // free them again.
    SDL_DestroyTexture(display->texture_);
    SDL_DestroyRenderer(display->renderer_);
    display->texture_ = nullptr;
    display->renderer_ = nullptr;
  }
  // The window's own pixels, not a texture of a renderer in their place.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Besides testing that the window's pixels can be used, this call creates the first scaler_.
  if (display->surface()) return display;
  // A video driver without window pixels of its own (or of another format): SDL's software
  // renderer scales the picture.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  if (!display->openRenderer(error)) return nullptr;
  return display;
}

// Tries whichever driver SDL picks, then explicitly the software one. On failure the members
// already set stay for the destructor to release.
bool SdlDisplay::openRenderer(std::string& error) {
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  // The texture keeps the picture at its own size whatever the window's, so a resize needs no new
  // upload format and update can replace just some lines.
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               picture::kPictureWidth, picture::kPictureHeight);
  if (!texture_) {
    error = std::string("cannot make the picture: ") + SDL_GetError();
    return false;
  }
  return true;
}

SdlDisplay::~SdlDisplay() {
  if (repeated_) SDL_DestroyTexture(repeated_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

SDL_Surface* SdlDisplay::surface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  // Surfaces that need locking are refused because the callers write to the pixels directly.
  if (!surface || !isXrgb8888(surface) || SDL_MUSTLOCK(surface)) return nullptr;
  const picture::Viewport viewport = picture::viewportFor(surface->w, surface->h);
  // The tap tables are rebuilt only when the viewport changes. The surface itself is fetched on
  // every call, since SDL invalidates it when the window is resized.
  if (!scaler_ || scaler_->viewport() != viewport) scaler_.emplace(viewport);
  return surface;
}

void SdlDisplay::update(const picture::Picture& picture,
                        const std::vector<picture::PixelArea>& areas) {
  if (areas.empty()) return;
  if (renderer_) {
    // The texture takes whole lines: those from the first area to the last.
    const int first = areas.front().firstLine;
    const int last = areas.back().lastLine;
    const SDL_Rect lines{0, first, picture::kPictureWidth, last - first + 1};
    SDL_UpdateTexture(texture_, &lines,
                      picture.pixels.data() + static_cast<size_t>(first) * picture::kPictureWidth,
                      picture::kPictureWidth * static_cast<int>(sizeof(uint32_t)));
    drawWithRenderer();
    return;
  }
  // Copied before surface() is called, because that call may replace scaler_ and with it the
  // viewport to compare against. With no scaler yet the comparison fails, which leads to a full
  // redraw.
  const std::optional<picture::Viewport> before =
      scaler_ ? std::optional<picture::Viewport>(scaler_->viewport()) : std::nullopt;
  SDL_Surface* pixels = surface();
  if (!pixels) return;
  if (scaler_->viewport() != before) {
    redraw(picture);  // resized since the last picture: the bars are to be drawn too
    return;
  }
  std::vector<SDL_Rect> changed;
  for (const picture::PixelArea& picked : areas) {
    // SDL gives the pitch in bytes and paint wants it in pixels, hence the division by 4. Area
    // bounds are inclusive, hence the + 1 below: columns 20 to 21 are 2 wide.
    const picture::Area area = scaler_->paint(
        picture, picked.firstLine, picked.lastLine, picked.firstColumn, picked.lastColumn,
        static_cast<uint32_t*>(pixels->pixels), pixels->pitch / 4);
    if (area.empty()) continue;
    changed.push_back(
        {area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1});
  }
  if (changed.empty()) return;
  SDL_UpdateWindowSurfaceRects(window_, changed.data(), static_cast<int>(changed.size()));
}

void SdlDisplay::redraw(const picture::Picture& picture) {
  if (renderer_) {
    SDL_UpdateTexture(texture_, nullptr, picture.pixels.data(),
                      picture::kPictureWidth * static_cast<int>(sizeof(uint32_t)));
    drawWithRenderer();
    return;
  }
  SDL_Surface* pixels = surface();
  if (!pixels) return;
  // Only here are the bars blackened on the surface path; update leaves them alone. The fill must
  // come before the picture, which it would otherwise wipe out.
  SDL_FillRect(pixels, nullptr, 0);
  scaler_->paint(picture, 0, picture::kPictureHeight - 1, static_cast<uint32_t*>(pixels->pixels),
                 pixels->pitch / 4);
  SDL_UpdateWindowSurface(window_);
}

void SdlDisplay::drawWithRenderer() {
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const picture::Viewport v = picture::viewportFor(width, height);
  const SDL_Rect shown{v.x, v.y, v.width, v.height};
  // Both axes must divide evenly. A 1440 x 1080 viewport does not count: 1440 % 720 is 0, but 1080
  // % 400 is 280, so it takes the repeated texture.
  const bool whole =
      v.width % picture::kPictureWidth == 0 && v.height % picture::kPictureHeight == 0;
  SDL_Texture* repeated =
      v.width < picture::kPictureWidth || whole
          ? nullptr
          : repeatedTexture(picture::wholeFactor(picture::kPictureWidth, v.width),
                            picture::wholeFactor(picture::kPictureHeight, v.height));
  if (repeated) {
    // Nearest sampling turns each picture pixel into a solid block. The later copy to the window
    // is linear, so blending is confined to the edges of those blocks and letters stay sharp.
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_SetRenderTarget(renderer_, repeated);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    // Without going back to the default target, the clear and the final copy would land in the
    // texture instead of the window.
    SDL_SetRenderTarget(renderer_, nullptr);
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // Each frame is drawn in full, since the back buffer's contents cannot be relied on after a
  // present; the clear also makes the bars.
  SDL_RenderClear(renderer_);
  if (repeated) {
    SDL_RenderCopy(renderer_, repeated, nullptr, &shown);
  } else {
    // Sharp at whole factors; below scale 1 smoothed, where whole lines would otherwise be
    // dropped (and so too where the renderer has no texture to repeat the picture in).
    SDL_SetTextureScaleMode(texture_, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_RenderCopy(renderer_, texture_, nullptr, &shown);
  }
  SDL_RenderPresent(renderer_);
}

SDL_Texture* SdlDisplay::repeatedTexture(int across, int down) {
  const int width = picture::kPictureWidth * across;
  const int height = picture::kPictureHeight * down;
  int haveWidth = 0;
  int haveHeight = 0;
  // The texture is reused while its size still matches, so it is created anew only when a factor
  // changes.
  if (repeated_ && SDL_QueryTexture(repeated_, nullptr, nullptr, &haveWidth, &haveHeight) == 0 &&
      haveWidth == width && haveHeight == height) {
    return repeated_;
  }
  if (repeated_) SDL_DestroyTexture(repeated_);
  // Cleared before the returns below, so that neither the next call nor the destructor touches the
  // destroyed texture. A null result makes drawWithRenderer stretch the picture directly.
  repeated_ = nullptr;
  if (!SDL_RenderTargetSupported(renderer_)) return nullptr;
  repeated_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!repeated_) return nullptr;
  SDL_SetTextureScaleMode(repeated_, SDL_ScaleModeLinear);
  return repeated_;
}

void SdlDisplay::toggleFullScreen() {
  if (managed_) {
    // The state is read from the window rather than remembered. SDL_WINDOW_FULLSCREEN_DESKTOP
    // includes this bit, so the test recognises it.
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  if (covering_) {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    covering_ = false;
    return;
  }
  SDL_Rect bounds;
  // A failed index lookup is negative and becomes display 0. If the bounds cannot be had, nothing
  // has been altered yet and the window stays as it is.
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) return;
  // Position and size must be saved before the border and geometry change, as the branch above
  // restores them.
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  SDL_RaiseWindow(window_);
  covering_ = true;
}

void SdlDisplay::drawableSize(int& width, int& height) const {
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
  } else {
    // The window may have more pixels than its size in screen units, as it was opened with
    // SDL_WINDOW_ALLOW_HIGHDPI.
    SDL_GetWindowSizeInPixels(window_, &width, &height);
  }
}

}  // namespace window_host
