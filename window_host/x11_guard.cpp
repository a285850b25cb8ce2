/*
 * Remembers in one flag that the watched X11 window is gone. watch() comes first: it records the
 * display and window, puts onError in Xlib's handler slot and turns on SDL's raw window system
 * events. Either onError or destroyed() then raises the flag, which is never cleared.
 */
#include "window_host/x11_guard.h"

#include <SDL_syswm.h>

#include <atomic>

namespace window_host::x11_guard {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(ISKARN_WITH_X11)

namespace {

std::atomic<bool> gGone{false};
Display* gDisplay = nullptr;
::Window gWindow = 0;
XErrorHandler gPrevious = nullptr;

int onError(Display* display, XErrorEvent* error) {
  if (gGone.load() || error->resourceid == gWindow) {
    gGone.store(true);
    return 0;
  }
  return gPrevious ? gPrevious(display, error) : 0;
}

}  // namespace

void watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  gDisplay = info.info.x11.display;
  gWindow = info.info.x11.window;
  gPrevious = XSetErrorHandler(onError);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void settle() {
  // XSync returns once the server has handled every queued request, so their errors reach onError
  // here.
  if (gDisplay) XSync(gDisplay, False);
}

bool destroyed(const SDL_Event& event) {
  if (event.type == SDL_SYSWMEVENT && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == gWindow) gGone.store(true);
  }
  return gGone.load();
}

#else

void watch(SDL_Window*) {}
void settle() {}
bool destroyed(const SDL_Event&) { return false; }

#endif

}  // namespace window_host::x11_guard
