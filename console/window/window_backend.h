// The window console: the cell store shown by the window's host (the window host, or the server
// that shows it in a page) and the keys typed there, over the socket the host gave the first
// program, which every program inherits across its hand-over (its number is in ISKARN_WINDOW_FD).
// Waits sleep in poll(2) on that socket; when the host is gone the program ends at once with
// status 1, its unfinished output files discarded.
#pragma once

#include <memory>
#include <string>

#include "console/core/backend.h"
#include "console/window/window_protocol.h"

namespace console {

// The window console on the socket window::kSocketVariable names, for the program of that name
// (which it tells the host); null (after saying why on standard error) when there is none.
std::unique_ptr<Backend> makeWindowBackend(const std::string& programName);
// The window console on `socketFd`, which it keeps open across exec and never closes.
std::unique_ptr<Backend> makeWindowBackend(int socketFd, const std::string& programName = "");

// Sends `message` to the host of the running window console, for the parts of a program beside
// the console that speak to the host (a served program's sound); false when no window console
// runs or its host is gone.
bool sendToWindowHost(const window::ProgramMessage& message);
// Whether a window console runs and its host is there.
bool windowConsoleRuns();

}  // namespace console
