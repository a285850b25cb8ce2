// What the host needs of X11 beyond SDL. A guard for a window destroyed by another client
// (xdotool windowclose): X then reports errors about the window that is gone, and Xlib's default
// answer to them ends the host at once, before the running program could be ended in order; the
// guard takes the errors about the watched window (and every error once it is gone) and notes
// that it is gone. And whether a window manager runs, without which nobody grants full screen.
// Elsewhere than under X11 nothing is watched and a window manager is taken to be there.
#pragma once

#include <SDL.h>

namespace window_host::x11_window {

// Takes X errors from now on; call once, before SDL_Init, so that SDL, which keeps the handler it
// finds and gives it back when it shuts down, still passes it the errors that its own connections
// report then (its wake-up requests to a window destroyed from outside fail).
void guardErrors();
// Watches `window` from now on; call once, before the event loop.
void watch(SDL_Window* window);
// Whether the watched window has been destroyed (its DestroyNotify, which watch() has SDL pass on,
// or an error about it).
bool destroyed(const SDL_Event& event);
// Takes the errors of the requests sent so far (destroying a window that is gone makes one).
void settle();
// Whether a window manager announces itself (_NET_SUPPORTING_WM_CHECK on the root window).
bool windowManagerRuns(SDL_Window* window);

}  // namespace window_host::x11_window
