#include "window_host/sdl_display.h"

#include <algorithm>

#include "picture/window_geometry.h"
#include "window_host/x11_window.h"

namespace window_host {

std::unique_ptr<SdlDisplay> SdlDisplay::open(const char* title, std::string& error) {
  std::unique_ptr<SdlDisplay> display(new SdlDisplay());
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
  SDL_SetWindowMinimumSize(display->window_, picture::kShownWidth / 4, picture::kShownHeight / 4);
  // Nearest-neighbour: the scale quality hint applies to textures made after it.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  display->renderer_ = SDL_CreateRenderer(display->window_, -1, 0);
  if (!display->renderer_)
    display->renderer_ = SDL_CreateRenderer(display->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!display->renderer_) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return nullptr;
  }
  // The picture's own size is 720 x 400; it is shown at 720 x 540 and scaled from there to the
  // window, with black bars where the window's shape differs.
  SDL_RenderSetLogicalSize(display->renderer_, picture::kShownWidth, picture::kShownHeight);
  display->texture_ =
      SDL_CreateTexture(display->renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                        picture::kPictureWidth, picture::kPictureHeight);
  if (!display->texture_) {
    error = std::string("cannot make the picture: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetTextureScaleMode(display->texture_, SDL_ScaleModeNearest);
  display->managed_ = x11_window::windowManagerRuns(display->window_);
  return display;
}

SdlDisplay::~SdlDisplay() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

void SdlDisplay::update(const picture::Picture& picture, int firstLine, int lastLine) {
  if (firstLine > lastLine) return;
  const SDL_Rect rows{0, firstLine, picture::kPictureWidth, lastLine - firstLine + 1};
  SDL_UpdateTexture(texture_, &rows,
                    picture.pixels.data() + static_cast<size_t>(firstLine) * picture::kPictureWidth,
                    picture::kPictureWidth * static_cast<int>(sizeof(uint32_t)));
}

void SdlDisplay::draw() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect shown{0, 0, picture::kShownWidth, picture::kShownHeight};
  SDL_RenderCopy(renderer_, texture_, nullptr, &shown);
  SDL_RenderPresent(renderer_);
}

void SdlDisplay::toggleFullScreen() {
  if (managed_) {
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
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) return;
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  SDL_RaiseWindow(window_);
  covering_ = true;
}

void SdlDisplay::drawableSize(int& width, int& height) const {
  SDL_GetRendererOutputSize(renderer_, &width, &height);
}

}  // namespace window_host
