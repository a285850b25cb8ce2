// The regions: the land with its path and entrances, the forest and the swamp with their cover
// and lake, the castle floors, the temple and the lair built from the maze numbers; entering,
// leaving and the stairs.
#pragma once

#include "game/state.h"

namespace game {

void drawRegion(Game& g);   // by region; sets monsterKinds and nextPos
void buildFloor(Game& g);   // region 4, 5 or 6 at g.level
Next enterRegion(Game& g);  // destination holds a forest, swamp or castle entrance, or the island
Next tryLeave(Game& g);     // destination is a frame block of the forest or swamp, or a door
Next takeStairs(Game& g);

}  // namespace game
