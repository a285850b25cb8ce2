// The game program's start-up and the start of each game (character creation).
#pragma once

#include "game/state.h"

namespace game {

Next programStart(Game& g);  // up to the first game menu
Next gameStart(Game& g);     // new or continued character, to the land

}  // namespace game
