// Puts the terminal back as the shell had it on the ways out that bypass the console's own finish:
// exit, std::terminate, termination signals (TERM, HUP, INT, QUIT) and crash signals (SEGV, ABRT,
// BUS, FPE). Signal handlers only write a precomputed byte string and set the saved terminal modes,
// both async-signal-safe; then the signal is raised again with its default action.
#pragma once

#include <termios.h>

#include <string_view>

namespace console::terminal_guard {

struct Setup {
  int ttyFd = 1;                       // where the restore bytes go and whose modes are set
  termios shellModes{};                // the modes to set back
  int savedStderr = -1;                // the real standard error, given back to fd 2 (-1: none)
  void (*orderlyRestore)() = nullptr;  // full restore from ordinary code (exit, terminate)
};

// Installs the exit hook, the terminate handler and the signal handlers (call after curses has
// started, since curses installs its own handlers where none is set).
void arm(const Setup& setup, std::string_view restoreBytes);
// Replaces the bytes that leave program mode (the bottom line moves when the terminal resizes).
void setRestoreBytes(std::string_view restoreBytes);
// The console has restored the terminal itself: the handlers then only pass the signal on.
void disarm();

}  // namespace console::terminal_guard
