// The monster table and the encounter set-up: announcement, clash, the draw of the foe, its
// values, its name, and the hand-over to the fight.
#include "game/encounter.h"

#include <cmath>
#include <string>

#include "console/console.h"
#include "game/fight.h"
#include "game/io.h"
#include "game/panel.h"

namespace game {

namespace {

constexpr int kWaterImp = 17;
constexpr int kBalrog = 16;
constexpr int kRingWraith = 15;

int16_t parseWhole(const std::string& item) { return console::toWhole(std::stod(item)); }

void soundClash() {
  console::tone(37, 20);
  for (int k = 0; k < 35; ++k)
    console::tone(console::toWhole(console::random() * 600.0f + 37.0f), 0.9f);
}

}  // namespace

void loadMonsterTable(Game& g) {
  for (int i = 0; i < kMonsterCount; ++i) {
    g.monsterName[i] = readData(g);
    g.monsterStrength[i] = parseWhole(readData(g));
    g.monsterPsy[i] = parseWhole(readData(g));
  }
}

bool heroInWater(const Game& g) {
  return g.destChar == glyph::kWater || g.underChar == glyph::kWater;
}

int drawMonster(const Game& g, bool inWater) {
  for (;;) {
    int i = static_cast<int>(std::floor(console::random() * 17.0f));
    if (i > 9 && console::random() > 0.85f) continue;
    // The two water monsters each with chance one half; the floor is taken before 17 is added,
    // so that no rounding of the sum can reach past the table.
    if (inWater) i = static_cast<int>(std::floor(console::random() * 2.0f)) + kWaterImp;
    if (i == kBalrog && console::random() < 0.7f) continue;
    if (i == kRingWraith && g.level < 5) continue;
    if (g.monsterKinds.find(g.monsterName[i].front()) == std::string::npos) continue;
    return i;
  }
}

int16_t foeStrengthFor(int16_t baseStrength, int16_t level, int16_t heroCombatStr, float rnd) {
  if (baseStrength == 0) return 0;  // a spirit gets no share of the hero's strength
  const float value =
      0.3f * static_cast<float>(heroCombatStr) +
      static_cast<float>(baseStrength) * std::pow(static_cast<float>(level), 0.2f) / (1.0f + rnd);
  return console::toWhole(std::floor(value));
}

int16_t foePsyFor(int16_t basePsy, int16_t level, float rnd) {
  if (basePsy == 0) return 0;
  const float value =
      static_cast<float>(basePsy) * std::pow(static_cast<float>(level), 0.2f) / (1.0f + rnd);
  return console::toWhole(std::floor(value));
}

int16_t foeXpFor(int index, int16_t level) {
  const float value = static_cast<float>(index + 1) * std::pow(static_cast<float>(level), 1.6f);
  return console::toWhole(std::floor(value));
}

int setUpEncounter(Game& g) {
  printNormalAt(24, 4, "BEWARE ... thou hast encountered " + blanks(40));
  if (g.soundOn == 1) soundClash();
  g.foeCombatStr = 0;
  g.foePsyPower = 0;
  g.inCombat = 1;

  const int i = drawMonster(g, heroInWater(g));
  g.foeName = g.monsterName[i].substr(1);
  if (g.monsterStrength[i] != 0) {
    g.foeCombatStr = foeStrengthFor(g.monsterStrength[i], g.level, g.combatStr, console::random());
  }
  if (g.monsterPsy[i] != 0) g.foePsyPower = foePsyFor(g.monsterPsy[i], g.level, console::random());
  g.foeXp = foeXpFor(i, g.level);

  printNormalAt(24, 37, blanks(43));
  printNormalAt(24, 37, "an evil " + g.foeName);
  return i;
}

Next startEncounter(Game& g) {
  setUpEncounter(g);
  pauseFor(g, 4, "");  // the panel shows the foe after the pause
  return runFight(g, FightState::Opening);
}

}  // namespace game
