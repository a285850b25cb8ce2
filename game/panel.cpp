/*
 * Times the pauses between messages, draws the status panel on rows 20 to 22 and works out the
 * rating. pauseFor stores a length and mode for pauseAndRefresh, which waits, clears the message
 * rows and redraws the panel as the mode tells it. Drawing is not passive: drawStatusPanel first
 * trims the hero's values in the game state, so a pause can change them.
 */
#include "game/panel.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "console/console.h"
#include "game/io.h"

namespace game {

// A higher aptitude trades body for mind. Aptitude 1 gives COMBAT STR 77 - 2 = 75, PSY POWER 42 +
// 75 = 117 and STAMINA 113; at 2 the first falls to 66 and the last to 100. The logarithm needs an
// aptitude above 0.
Limits typeLimits(float psyAptitude) {
  const float a = psyAptitude;
  Limits limits{};
  limits.combatStr = console::toWhole(77.0f - std::floor(2.0f * std::pow(a, 2.5f)));
  limits.psyPowerMax =
      console::toWhole(std::floor(42.0f * std::pow(a + 1.0f, std::log(std::pow(a, 3.7f)))) + 75.0f);
  limits.stamina = staminaLimit(a);
  return limits;
}

int16_t staminaLimit(float psyAptitude) {
  // The inner floor makes 1.9 count as 1: 12.5 is floored to 12, leaving 113.
  return console::toWhole(125.0f - std::floor(12.5f * std::floor(psyAptitude)));
}

void pauseAndRefresh(Game& g) {
  const long start = clockStart();
  while (!secondsPassed(start, g.pauseSecs)) console::waitForSecond();
  // Taking the mode also empties it, so it holds for one pause only. "D" leaves the screen as it
  // is, "W" clears rows 24 and 25, and other modes redraw the panel too.
  const std::string mode = std::exchange(g.pauseMode, std::string());
  if (mode == "D") return;
  clearRows(24, 25);
  if (mode != "W") drawStatusPanel(g);
}

void pauseFor(Game& g, int secs, std::string_view mode) {
  g.pauseSecs = static_cast<int16_t>(secs);
  g.pauseMode = mode;
  pauseAndRefresh(g);
}

void drawStatusPanel(Game& g) {
  const Limits limits = typeLimits(g.psyAptitude);
  if (g.combatStr > limits.combatStr) g.combatStr = limits.combatStr;
  if (g.psyPower < kPsyPowerFloor) g.psyPower = kPsyPowerFloor;
  if (g.psyPower > limits.psyPowerMax) g.psyPower = limits.psyPowerMax;
  if (g.stamina > limits.stamina) g.stamina = limits.stamina;

  console::setColour(14, 0);
  printAt(20, 4, g.charName);
  console::setColour(2, 0);
  console::printText(" the ");
  console::printText(g.className);
  printAt(21, 4, "TREASURE   =");
  console::printNumber(g.treasure);
  printAt(22, 4, "EXPERIENCE =");
  console::printNumber(g.experience);
  printAt(22, 50, "TURNS =");
  console::printNumber(g.turns);
  printAt(20, 28, "COMBAT STR  =");
  console::printNumber(g.combatStr);
  printAt(21, 28, "PSY POWER   =");
  console::printNumber(g.psyPower);
  printAt(22, 28, "STAMINA     =");
  console::setColour(14, 0);
  console::printNumber(g.stamina);
  console::setColour(2, 0);
  if (g.inCombat != 1) return;

  console::setColour(14, 0);
  // The added blanks cover what is left of a longer name drawn before.
  printAt(20, 50, g.foeName + blanks(15));
  printAt(21, 50, blanks(29));
  printAt(21, 50, "COMBAT STR =");
  console::printNumber(g.foeCombatStr);
  console::printText("PSY POWER =");
  console::printNumber(g.foePsyPower);
  console::setColour(2, 0);
}

int16_t ratingValue(float treasure, float experience, int16_t turns) {
  // turns + 1 is whole-number arithmetic, so it overflows like every other whole number.
  const int16_t turnsPlusOne = console::toWhole(static_cast<double>(turns) + 1.0);
  // Treasure 2000 and experience 600 give 0.075 x 40 = 3 from the root. At turn 0 the logarithm
  // adds 6.4, so the rating is 9; after 99 turns it takes off 1.9, leaving 1. Slow play thus
  // lowers the rating.
  const float x = 0.075f * std::pow(0.5f * treasure + experience, 0.5f) +
                  std::log(experience / std::pow(static_cast<float>(turnsPlusOne), 1.8f));
  int16_t rating = console::toWhole(std::floor(x));
  if (rating > 28) rating = 28;
  if (rating < 0) rating = 0;
  return rating;
}

void showRating(Game& g) {
  // Waits first so that the message already on row 24 can be read before the rating replaces it.
  pauseFor(g, 3, "W");
  g.rating = ratingValue(g.treasure, g.experience, g.turns);
  printAt(24, 4, "Your RATING is ");
  console::printNumber(g.rating);
  console::printText(" on a scale of 28");
  if (g.hasHelm == 1) printAt(25, 4, "You have the HELM of GWENDOLEN");
  if (g.hasIskarn == 1) {
    printAt(25, 4, "You have the ISKARN and ");
    console::printNumber(g.stones);
    console::printText(" stones");
  }
  pauseFor(g, 5, "W");
  if (g.inKey == "E" || g.inKey == "e") {
    // The E command: nextTurn gives the 10 back, so the rating costs no stamina.
    g.stamina = console::toWhole(g.stamina - 10.0);
    g.inKey.clear();
  }
}

}  // namespace game
