// What a game's child process does to itself between fork and exec, before it becomes the
// launcher: it enters the game's sandbox. Only async-signal-safe calls may be made here; what
// allocates was made in the server before the fork.
#pragma once

#include "server/game_sandbox.h"

namespace server {

void prepareGameChild(const GameSandbox& sandbox);

}  // namespace server
