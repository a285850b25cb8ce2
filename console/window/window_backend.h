// The window console: the cell store shown in the window host's window and the keys typed there,
// over the socket the host gave the first program, which every program inherits across its
// hand-over (its number is in ISKARN_WINDOW_FD). Waits sleep in poll(2) on that socket; when the
// host is gone the program ends at once with status 1, its unfinished output files discarded.
#pragma once

#include <memory>

#include "console/core/backend.h"
#include "console/window/window_protocol.h"

namespace console {

// The window console on the socket window::kSocketVariable names; null (after saying why on
// standard error) when there is none.
std::unique_ptr<Backend> makeWindowBackend();
// The window console on `socketFd`, which it keeps open across exec and never closes.
std::unique_ptr<Backend> makeWindowBackend(int socketFd);

}  // namespace console
