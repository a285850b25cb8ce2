// Keeps the host in charge when its window is destroyed by another client (xdotool windowclose):
// X then reports errors about the window that is gone, and Xlib's default answer to them ends the
// host at once, before the running program could be ended in order. The guard takes the errors
// about the watched window (and every error once it is gone) and notes that it is gone. Only
// under X11; elsewhere it watches nothing.
#pragma once

#include <SDL.h>

namespace window_host::x11_guard {

// Watches `window` from now on; call once, before the event loop.
void watch(SDL_Window* window);
// Whether the watched window has been destroyed (its DestroyNotify or an error about it); SDL's
// window events are enabled for that by watch().
bool destroyed(const SDL_Event& event);
// Takes the errors of the requests sent so far (destroying a window that is gone makes one), while
// the guard still answers them: SDL gives Xlib's default handler back when it shuts down.
void settle();

}  // namespace window_host::x11_guard
