// Between games: the game menu with the chronicle and the save slots, the program's exit and
// the sound switch.
#pragma once

#include "game/state.h"

namespace game {

// Exactly one character; "a".."z" upper-cased; stored in inKey.
void readMenuKey(Game& g);
// On return inKey is "X" to leave; otherwise continueGame says new (0) or continued (1).
void gameMenu(Game& g);
Next afterGame(Game& g);
[[noreturn]] void endProgram(Game& g);
void toggleSound(Game& g);

}  // namespace game
