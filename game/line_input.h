// The line input field used for the character's name.
#pragma once

#include "game/state.h"

namespace game {

// Uses promptText, promptRow, promptCol, fieldRow, fieldCol, fieldLen; the text typed is left in
// inKey.
void lineInput(Game& g);

}  // namespace game
