// The game program ISKARN30 as a whole, for whatever starts it (its own executable, or an entry
// shared by the programs of a build that links them together).
#pragma once

namespace game {

// One loop over the steps the handlers return, so the stack never grows with the length of a
// game; it ends only by unwinding (exit, hand-over, fatal error).
void runGame();

}  // namespace game
