// The window and its picture through SDL video (the one place of the project that uses it): a
// resizable window whose first size is the largest whole multiple of 720 x 540 that fits the
// desktop, the 720 x 400 picture stretched to 4:3 by nearest-neighbour scaling and letterboxed in
// black when the window's shape differs, and full screen switched on and off: granted by the
// window manager where one runs, else (a bare X server) the window covers the display itself.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "picture/rasteriser.h"

namespace window_host {

class SdlDisplay {
 public:
  // Opens the window (SDL video must be initialised); null with `error` set when it cannot.
  static std::unique_ptr<SdlDisplay> open(const char* title, std::string& error);
  ~SdlDisplay();
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // Takes pixel rows firstLine..lastLine (inclusive) of `picture` into the window's copy.
  void update(const picture::Picture& picture, int firstLine, int lastLine);
  // Draws the window: black, then the picture in its 4:3 place.
  void draw();
  void toggleFullScreen();

  SDL_Window* window() const { return window_; }
  // The size of the drawable area in pixels.
  void drawableSize(int& width, int& height) const;
  bool focused() const { return SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS; }

 private:
  SdlDisplay() = default;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool managed_ = true;    // a window manager grants full screen
  bool covering_ = false;  // without one: the window covers the display
  SDL_Rect windowed_{};    // and where it was before
};

}  // namespace window_host
