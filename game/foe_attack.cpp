// The foe's turn: a blow at a random part of the hero, or lightning from a spirit or a foe
// stronger in mind than in body; every attack costs the foe, who may exhaust itself.
#include <array>
#include <cmath>
#include <string>

#include "console/console.h"
#include "game/fight.h"
#include "game/io.h"
#include "game/panel.h"

namespace game {

namespace {

// Repeated rows set the odds: of ten equally likely rows, three are harmless, and chest and
// swordarm have two each.
struct BlowRow {
  const char* message;
  float hitFactor;  // 0: the blow comes to nothing, no damage is rolled
};

// Indexed by d - 1 for d = INT(RND x 10 + 1).
constexpr std::array<BlowRow, 10> kBlowTable{{
    {"it swings at you ... and misses", 0.0f},
    {"your blade deflects the blow", 0.0f},
    {" but hesitates too long ...", 0.0f},
    {"it strikes your head !", 3.2f},
    {"your chest is struck !", 1.6f},
    {"your chest is struck !", 1.6f},
    {"a strike to your swordarm !", 0.95f},
    {"a strike to your swordarm !", 0.95f},
    {"a blow to your body !", 1.4f},
    {"it catches your legs !", 0.45f},
}};

// The empty mode clears rows 24 and 25 and redraws the panel, so the wound shows before the hero
// is asked to strike.
FightState endOfTurn(Game& g) {
  pauseFor(g, 2, "");
  return FightState::StrikePrompt;
}

// Runs after the wound has been subtracted. COMBAT STR is tested as well as STAMINA because a
// heavy blow drains both, and foeName still holds the foe as the cause of death.
FightState reportDamage(Game& g) {
  printWithNumber(25, 4, "You take ", g.damageTaken, " damage ...");
  if (g.combatStr <= 0 || g.stamina <= 0) return FightState::HeroDead;
  return endOfTurn(g);
}

FightState blow(Game& g) {
  // The blow is paid for before it is rolled, so a foe at 1 drops to 0 and exhausts itself without
  // striking.
  g.foeCombatStr = console::toWhole(g.foeCombatStr - 1);
  if (g.foeCombatStr <= 0) return FightState::FoeExhausted;
  const int d = static_cast<int>(std::floor(console::random() * 10.0f + 1.0f));
  const BlowRow& row = kBlowTable[d - 1];
  printNormalAt(24, 29, row.message);
  if (row.hitFactor == 0.0f) return endOfTurn(g);

  // blowDamage reads the factor from the game state, so it must be set before the damage roll. The
  // hero's stroke uses the same field.
  g.hitFactor = row.hitFactor;
  pauseFor(g, 2, "D");
  g.damageTaken = blowDamage(g, console::random());
  // A negative result leaves before woundFromBlow, which would otherwise add STAMINA by
  // subtracting a negative number.
  if (g.damageTaken < 0) {
    g.damageTaken = 0;
    printNormalAt(25, 4, "...saved by your armour !");
    return endOfTurn(g);
  }
  woundFromBlow(g);
  if (g.damageTaken == 0) {
    printNormalAt(25, 4, "shaken ... but no damage done");
    return endOfTurn(g);
  }
  return reportDamage(g);
}

FightState lightning(Game& g) {
  printNormalAt(24, 30, " hurling a lighting bolt at you !");
  // The force is rolled on the PSY POWER the foe has before paying. A bolt of 20 then costs it 5 +
  // 20 / 5 = 9, and a foe brought to 0 by that cost is exhausted before the bolt can wound.
  g.damageTaken = boltDamage(g, console::random());
  g.foePsyPower = console::toWhole(g.foePsyPower - 5);
  if (g.damageTaken > 9) g.foePsyPower = console::toWhole(g.foePsyPower - g.damageTaken / 5);
  if (g.foePsyPower <= 0) {
    g.foePsyPower = 0;
    return FightState::FoeExhausted;
  }
  if (console::random() < 0.25f) {
    printNormalAt(25, 4, "... missed you !");  // the bolt's cost is spent all the same
    return endOfTurn(g);
  }
  if (g.damageTaken <= 0) {
    g.damageTaken = 0;
    printNormalAt(25, 4, "Your PSY shield protects you");
    return endOfTurn(g);
  }
  printNormalAt(25, 4, "It strikes home !");
  pauseFor(g, 2, "");
  woundFromBolt(g);
  return reportDamage(g);
}

}  // namespace

int16_t blowDamage(const Game& g, float rnd) {
  // Foe 20, draw 0.8, hero 30 and skill 50 give 1200 - 300 - 50 = 850, cut to 8; a head blow makes
  // that 25.6, floored to 25. The whole division cuts towards zero, so a force from -99 to 99
  // becomes 0 and reads as "shaken", not as saved by armour.
  const float force = 75.0f * static_cast<float>(g.foeCombatStr) * rnd -
                      10.0f * static_cast<float>(g.combatStr) - g.fightSkill;
  const int base = console::toWhole(force) / 100;
  return console::toWhole(std::floor(static_cast<float>(base) * g.hitFactor));
}

int16_t boltDamage(const Game& g, float rnd) {
  // The hero's PSY POWER counts once here, not tenfold as COMBAT STR does against a blow: foe 15,
  // draw 0.5, hero 40 and skill 60 give 1350 - 100 = 1250, so 12.
  const float force = 180.0f * static_cast<float>(g.foePsyPower) * rnd -
                      static_cast<float>(g.psyPower) - g.fightSkill;
  return static_cast<int16_t>(console::toWhole(force) / 100);
}

// A heavy wound (10 or more) also costs COMBAT STR from a blow, PSY POWER from a bolt.
void woundFromBlow(Game& g) {
  g.stamina = console::toWhole(g.stamina - g.damageTaken);
  if (g.damageTaken > 9) g.combatStr = console::toWhole(g.combatStr - g.damageTaken / 6);
}

void woundFromBolt(Game& g) {
  g.stamina = console::toWhole(g.stamina - g.damageTaken);
  if (g.damageTaken > 9) {
    // Flooring the remainder rounds against the hero: a bolt of 10 takes PSY POWER from 40 to
    // 37.5, stored as 37.
    g.psyPower = console::toWhole(
        std::floor(static_cast<float>(g.psyPower) - static_cast<float>(g.damageTaken) * 0.25f));
  }
}

// A foe with no COMBAT STR must hurl lightning, since blow would take it below 0 and end the fight
// at once. The random number is drawn only when the earlier tests leave the choice open.
FightState foeTurn(Game& g) {
  printNormalAt(24, 4, "The creature attacks ..." + blanks(46));
  const bool hurlsLightning =
      g.foeCombatStr == 0 ||
      (g.foePsyPower > g.foeCombatStr && g.foePsyPower > 6 && console::random() < 0.5f);
  return hurlsLightning ? lightning(g) : blow(g);
}

Next foeExhausted(Game& g) {
  printNormalAt(25, 4, "... using its last energy in the attempt");
  // The halving is whole-number division, so a foe worth 25 gives 12. Clearing inCombat before the
  // pause keeps the foe out of the redrawn panel.
  g.experience = std::floor(g.experience + static_cast<float>(g.foeXp / 2));
  g.inCombat = 0;
  pauseFor(g, 3, "");
  return Next::NextTurn;
}

}  // namespace game
