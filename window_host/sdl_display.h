// The window and its picture through SDL video (the one place of the project that uses it): a
// resizable window whose first size is the largest whole multiple of 720 x 540 that fits the
// desktop and which is never made smaller than that (or the desktop, where that is smaller), the
// 720 x 400 picture stretched to 4:3 and letterboxed in black when the window's shape differs,
// and full screen switched on and off: granted by the window manager where one runs, else (a bare
// X server) the window covers the display itself.
//
// Two ways to draw. Where a graphics processor renders, SDL's accelerated renderer keeps the
// picture in a texture and the processor scales it as the picture library would: repeated by the
// largest whole factor into a second texture, then blended into the window. Where the only renderer
// would be a software OpenGL (Mesa's llvmpipe on a machine without a GPU, which costs tens of
// milliseconds and a hundred megabytes to scale a window), the host scales the picture itself into
// the window's own pixels and sends the X server only the areas of cells that changed.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture/painter.h"
#include "picture/picture_scaler.h"
#include "picture/rasteriser.h"

namespace window_host {

class SdlDisplay {
 public:
  // Opens the window (SDL video must be initialised); null with `error` set when it cannot.
  static std::unique_ptr<SdlDisplay> open(const char* title, std::string& error);
  ~SdlDisplay();
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // Shows the areas of `picture` that changed, sent to the display together.
  void update(const picture::Picture& picture, const std::vector<picture::PixelArea>& areas);
  // Shows the whole window again (new, exposed, resized): black bars and the picture.
  void redraw(const picture::Picture& picture);
  void toggleFullScreen();

  SDL_Window* window() const { return window_; }
  // The size of the drawable area in pixels.
  void drawableSize(int& width, int& height) const;
  bool focused() const { return SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS; }

 private:
  SdlDisplay() = default;
  bool openRenderer(std::string& error);
  void drawWithRenderer();
  // The renderer's texture of the picture repeated `across` x `down` times; null when it has none.
  SDL_Texture* repeatedTexture(int across, int down);
  // The window's pixels as they are now, with a scaler for their size; null when they cannot be
  // had (the window surface is then given up for the renderer).
  SDL_Surface* surface();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* repeated_ = nullptr;  // the picture at whole factors, for the renderer to blend
  std::optional<picture::PictureScaler> scaler_;  // for the window surface, at its size
  bool managed_ = true;                           // a window manager grants full screen
  bool covering_ = false;                         // without one: the window covers the display
  SDL_Rect windowed_{};                           // and where it was before
};

}  // namespace window_host
