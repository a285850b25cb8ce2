/*
 * Turns the loss of one watched window into a flag that, once set, stays set. The X error handler
 * and the event check both set it, so whichever learns of the loss first is enough. Without X11,
 * stubs report no loss and a running window manager.
 */
#include "window_host/x11_window.h"

#include <SDL_syswm.h>

#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(ISKARN_WITH_X11)
#include <X11/Xatom.h>
#endif

namespace window_host::x11_window {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(ISKARN_WITH_X11)

namespace {

std::atomic<bool> gGone{false};
Display* gDisplay = nullptr;
::Window gWindow = 0;
XErrorHandler gPrevious = nullptr;

int onError(Display* display, XErrorEvent* error) {
  // Until watch() has stored a window, gWindow is 0, and an error with resource id 0 must not
  // match it.
  if (gGone.load() || (gWindow != 0 && error->resourceid == gWindow)) {
    gGone.store(true);
    return 0;
  }
  return gPrevious ? gPrevious(display, error) : 0;
}

bool x11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  // SDL_GetWindowWMInfo fails unless the version is filled in first.
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

void guardErrors() { gPrevious = XSetErrorHandler(onError); }

void watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return;
  gDisplay = info.info.x11.display;
  gWindow = info.info.x11.window;
  // SDL leaves these events off by default; without them destroyed() would see no DestroyNotify.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool destroyed(const SDL_Event& event) {
  if (event.type == SDL_SYSWMEVENT && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == gWindow) gGone.store(true);
  }
  return gGone.load();
}

void settle() {
  // Waits until the server has handled every request, so their errors reach the handler now; False
  // keeps queued events.
  if (gDisplay) XSync(gDisplay, False);
}

bool windowManagerRuns(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return true;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
  // A missing property also yields Success, but with a count of 0.
  const bool announced = status == Success && data != nullptr && count > 0;
  if (data) XFree(data);
  return announced;
}

#else

void guardErrors() {}
void watch(SDL_Window*) {}
bool destroyed(const SDL_Event&) { return false; }
void settle() {}
bool windowManagerRuns(SDL_Window*) { return true; }

#endif

}  // namespace window_host::x11_window
