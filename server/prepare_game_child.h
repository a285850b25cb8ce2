// What a game's child process does to itself between its start and exec, before it becomes the
// launcher: it enters the game's sandbox. The child shares the server's memory until its exec, so
// only system calls may be made here; what allocates was made in the server before the start.
#pragma once

#include "server/game_sandbox.h"

namespace server {

void prepareGameChild(const GameSandbox& sandbox);

}  // namespace server
