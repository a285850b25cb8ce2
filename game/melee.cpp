// The timed melee: the opening, the hero's stroke, the exchange, the endings, and the loop that
// runs the fight's states until one of the endings.
#include <cmath>
#include <string>

#include "console/console.h"
#include "game/fight.h"
#include "game/io.h"
#include "game/panel.h"
#include "game/turn.h"

namespace game {

namespace {

// A draw above 0.6 gives the foe the first turn; otherwise the hero has the choice to attack or
// retreat.
FightState opening() {
  return console::random() > 0.6f ? FightState::FoeTurn : FightState::Surprised;
}

FightState surprised(Game& g) {
  printNormalAt(24, 4, "You have surprised it ... attack or retreat (A/R) ?" + blanks(20));
  printNormalAt(25, 1, blanks(79));
  timedKeyWait(g);
  // Only "A" in time keeps the advantage. Another key hands the turn to the foe directly, and a
  // timeout does so by way of TooSlow and AfterExchange.
  if (g.inKey == "R") return FightState::Retreated;
  if (g.timedOut == 1) return FightState::TooSlow;
  if (g.inKey == "A") {
    pauseFor(g, 2, "D");
    return FightState::StrikePrompt;
  }
  return FightState::FoeTurn;
}

FightState strikePrompt() {
  console::setColour(attr::kYellow, 0);
  console::setCursor(25, 4, 0);
  console::printText("STRIKE QUICKLY !!!");
  normalColour();
  console::printText("   ( H, B, L, or S )");
  return FightState::AwaitAction;
}

FightState awaitAction(Game& g) {
  timedKeyWait(g);
  if (g.timedOut == 1) return FightState::TooSlow;
  // Skill is renewed from experience before each stroke or spell, and the foe's damage formulas
  // read it too. Experience 100 gives about 60; the logarithm needs a value above 0.
  g.fightSkill = 13.049014f * std::log(g.experience);
  if (g.inKey == "S") return FightState::CastSpell;
  // A foe without COMBAT STR cannot be hurt by the sword. This returns before STAMINA is charged,
  // so the useless stroke costs nothing.
  if (g.foeCombatStr == 0) {
    printNormalAt(24, 4, "Your sword avails you nought here" + blanks(41));
    return FightState::AfterExchange;
  }
  // A stroke costs 1 STAMINA whether it hits or not, and a hero at 1 dies before it lands. The
  // cause of death then replaces the foe's name.
  g.stamina = console::toWhole(g.stamina - 1);
  if (g.stamina <= 0) {
    printNormalAt(24, 4, "You fatally exhausted yourself...the end is nigh ...");
    g.foeName = "EXHAUSTION";
    return FightState::HeroDead;
  }
  const float r = console::random() * 10.0f;
  const float factor = strokeHitFactor(g.inKey, r, g.combatStr, g.foeCombatStr);
  if (factor == 0.0f) {
    printNormalAt(25, 4, "You missed it !" + blanks(41));
    // A miss lets a staggering foe recover, so afterExchange gives it the next turn.
    g.foeStaggering = 0;
    return FightState::AfterExchange;
  }
  g.hitFactor = factor;

  // The finishing blow deals at least all the strength the foe has left: foe 7 and draw 0.5 give 7
  // + 4 = 11, leaving -4, which counts as won.
  if (g.foeStaggering == 1) {
    // The finishing blow.
    g.damageDealt = console::toWhole(g.foeCombatStr + std::floor(console::random() * 9.0f));
    g.foeStaggering = 0;
  } else {
    g.damageDealt = strokeDamage(g, console::random());
    if (g.damageDealt < 0) g.damageDealt = 0;
    // The foe staggers when four times its remaining strength is below the hero's: hero 30, foe 10
    // and damage 4 compare 24 with 30. A foe already that weak passes even on damage 0, which is
    // why the no-damage branch below clears the flag again.
    if (4 * (g.foeCombatStr - g.damageDealt) < g.combatStr) g.foeStaggering = 1;
  }
  g.foeCombatStr = console::toWhole(g.foeCombatStr - g.damageDealt);

  printNormalAt(24, 4, "a HIT ...");
  pauseFor(g, 2, "D");
  if (g.damageDealt == 0) {
    printNormalAt(25, 4, "but... no damage");
    g.foeStaggering = 0;
    return FightState::AfterExchange;
  }
  printWithNumber(25, 4, "", g.damageDealt, " damage...");
  if (g.foeCombatStr <= 0) return FightState::Won;
  if (g.foeStaggering == 1) {
    pauseFor(g, 1, "D");
    if (heroInWater(g)) {
      printNormalAt(25, 4, "The " + g.foeName + "'s ugly shape vanishes beneath the cold waves");
    } else {
      printNormalAt(25, 4, "The " + g.foeName + " stagggers defeated");
    }
  }
  return FightState::AfterExchange;
}

FightState tooSlow(Game& g) {
  printNormalAt(25, 4, g.charName + " you are getting old.  Too slow, too slow ...");
  g.foeStaggering = 0;
  return FightState::AfterExchange;
}

// A staggering foe loses its turn: the hero goes straight back to AwaitAction. The pause comes
// first because it clears the row the new prompt uses.
FightState afterExchange(Game& g) {
  pauseFor(g, 2, "");
  if (g.foeStaggering == 1) {
    printNormalAt(25, 4, "Finish him off! ... (H,B,L or S)");
    return FightState::AwaitAction;
  }
  return FightState::FoeTurn;
}

Next won(Game& g) {
  printNormalAt(24, 4, "You killed the " + g.foeName);
  g.experience = g.experience + static_cast<float>(g.foeXp);
  // Cleared before the pause, whose panel redraw would otherwise print the dead foe's values.
  g.inCombat = 0;
  pauseFor(g, 3, "");
  return Next::NextTurn;
}

Next retreated(Game& g) {
  printNormalAt(24, 4,
                "Wisely done " + g.charName + ", oh mighty " + g.className + ".  Which way now?");
  g.inCombat = 0;
  drawStatusPanel(g);
  // Added after the panel is drawn, so the 10 points are neither shown nor capped until the next
  // redraw.
  g.stamina = console::toWhole(g.stamina + 10);
  return Next::ReadDirection;
}

}  // namespace

// With r from 0 up to 10, head, body and legs hit 5, 7 and 9 times in ten, so the harder target
// pays more. Against a foe below a quarter of the hero's strength these three keys cannot miss:
// foe 7 against hero 30 compares 28 with 30. Other keys count as a miss.
float strokeHitFactor(std::string_view key, float r, int16_t combatStr, int16_t foeCombatStr) {
  const bool overpowered = 4 * foeCombatStr < combatStr;
  if (key == "H" && (r < 5.0f || overpowered)) return 2.0f;
  if (key == "B" && (r < 7.0f || overpowered)) return 1.0f;
  if (key == "L" && (r < 9.0f || overpowered)) return 0.3f;
  return 0.0f;
}

// Reads hitFactor from the game state, so the caller sets it first. Hero 40, foe 20, skill 60 and
// draw 0.5 give 1000 - 200 + 60 = 860, cut to 8, and a head stroke doubles it to 16.
int16_t strokeDamage(const Game& g, float rnd) {
  const float force = 50.0f * static_cast<float>(g.combatStr) * rnd -
                      10.0f * static_cast<float>(g.foeCombatStr) + g.fightSkill;
  const int base = console::toWhole(force) / 100;
  return console::toWhole(std::floor(static_cast<float>(base) * g.hitFactor));
}

// Every ending must be listed here: fightStep hands an ending back unchanged, so one left out
// would keep runFight looping for ever.
bool isEnding(FightState s) {
  switch (s) {
    case FightState::Won:
    case FightState::SpellWon:
    case FightState::FoeExhausted:
    case FightState::Retreated:
    case FightState::HeroDead:
      return true;
    default:
      return false;
  }
}

FightState fightStep(Game& g, FightState s) {
  switch (s) {
    case FightState::Opening:
      return opening();
    case FightState::Surprised:
      return surprised(g);
    case FightState::StrikePrompt:
      return strikePrompt();
    case FightState::AwaitAction:
      return awaitAction(g);
    case FightState::TooSlow:
      return tooSlow(g);
    case FightState::AfterExchange:
      return afterExchange(g);
    case FightState::FoeTurn:
      return foeTurn(g);
    case FightState::CastSpell:
      return castSpell(g);
    default:
      return s;  // an ending has no step of its own
  }
}

Next runFight(Game& g, FightState start) {
  FightState s = start;
  while (!isEnding(s)) s = fightStep(g, s);
  g.foeStaggering = 0;  // no ending leaves the foe staggering for the next fight
  switch (s) {
    case FightState::Won:
      return won(g);
    case FightState::SpellWon:
      return Next::NextTurn;
    case FightState::FoeExhausted:
      return foeExhausted(g);
    case FightState::Retreated:
      return retreated(g);
    default:  // HeroDead: characterDeath takes over with the cause in foeName
      return Next::CharacterDeath;
  }
}

void normalColour() { console::setColour(attr::kGreen, 0); }

void printNormalAt(int row, int col, std::string_view text) {
  normalColour();
  printAt(row, col, text);
}

void printWithNumber(int row, int col, std::string_view prefix, float value,
                     std::string_view suffix) {
  normalColour();
  console::setCursor(row, col, 0);
  if (!prefix.empty()) console::printText(prefix);
  console::printNumber(value);
  console::printText(suffix);
}

}  // namespace game
