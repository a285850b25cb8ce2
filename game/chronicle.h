// The chronicle log "A:ISKARN90.LOG": reading it into the log table, appending the current
// character, and showing the table "Of Those Who Went Before Ye ...".
#pragma once

#include "game/state.h"

namespace game {

void readLog(Game& g);
void writeLog(Game& g);
void showChronicle(const Game& g);

}  // namespace game
