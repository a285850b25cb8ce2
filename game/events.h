// The chance events (gold, the aura, ancient power) and the finds on the places of power.
#pragma once

#include "game/state.h"

namespace game {

void findGold(Game& g);
void feelAura(Game& g);
void ancientPower(Game& g);
Next findTreasure(Game& g);  // moves onto the place of power itself; continues at NextTurn

}  // namespace game
