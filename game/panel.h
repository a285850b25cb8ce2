// The status panel with the type limits, the timed pause every message goes through, and the
// RATING.
#pragma once

#include <string_view>

#include "game/state.h"

namespace game {

struct Limits {
  int16_t combatStr;
  int16_t psyPowerMax;
  int16_t stamina;
};
inline constexpr int16_t kPsyPowerFloor = 7;
Limits typeLimits(float psyAptitude);
int16_t staminaLimit(float psyAptitude);

// Waits pauseSecs whole seconds; then by pauseMode: "D" nothing more, "W" clears rows 24-25,
// "" clears them and redraws the panel. Leaves pauseMode "".
void pauseAndRefresh(Game& g);
// pauseAndRefresh with pauseSecs and pauseMode set.
void pauseFor(Game& g, int secs, std::string_view mode);
void drawStatusPanel(Game& g);  // applies the limits, then draws rows 20-22
// Computes and shows the RATING (about eight seconds). Entered by the E key (inKey "E" or "e")
// it also takes the 10 stamina that nextTurn gives back and empties inKey; the caller then
// continues at NextTurn.
void showRating(Game& g);
int16_t ratingValue(float treasure, float experience, int16_t turns);

}  // namespace game
