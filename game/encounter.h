// Encounters: the monster draw and set-up, the timed melee, the spells and the foe's attack.
// startEncounter runs the whole fight and returns where the turn loop goes on.
#pragma once

#include "game/state.h"

namespace game {

void loadMonsterTable(Game& g);  // reads the 19 entries of the data list
Next startEncounter(Game& g);

}  // namespace game
