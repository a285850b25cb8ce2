// The terminal console: the cell store shown through ncursesw, the keyboard read from it.
#pragma once

#include <memory>

#include "console/core/backend.h"

namespace console {

// Returns null (after printing why on standard error) when there is no usable terminal.
std::unique_ptr<Backend> makeTerminalBackend();

}  // namespace console
