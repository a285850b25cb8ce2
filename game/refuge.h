// The castle refuge, leaving the land, death and resurrection.
#pragma once

#include "game/state.h"

namespace game {

Next castleRefuge(Game& g);
Next characterDeath(Game& g);  // cause in foeName

}  // namespace game
