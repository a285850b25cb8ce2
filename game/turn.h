// The turn loop: its three entry points, reading a direction key, trying a step and moving, the
// roll for what happens off the path, the circle of evil, and the timed key wait of the fights.
#pragma once

#include "game/state.h"

namespace game {

Next placePlayer(Game& g);
Next nextTurn(Game& g);
Next readDirection(Game& g);
// Five-second wait for a fight's answer: inKey (letters upper-cased) or timedOut = 1.
void timedKeyWait(Game& g);

}  // namespace game
