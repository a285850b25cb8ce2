// The call upon EIDOEL: the invocation, the PSY shield, the stun spell, the PSY-LANCE and the
// energy bolt, and what each outcome code does to the fight.
#include <cmath>
#include <string>

#include "console/console.h"
#include "game/fight.h"
#include "game/io.h"
#include "game/panel.h"
#include "game/turn.h"

namespace game {

namespace {

// The incantation's line pair, closed by the hero pressing Enter.
void incantation(Game& g, std::string_view line24, std::string_view line25) {
  printNormalAt(24, 1, line24);
  printNormalAt(25, 1, line25);
  console::setColour(attr::kYellow, 0);
  printAt(25, 77, g.enterGlyph);
  normalColour();
  // Other keys are ignored, so the text stays up until Enter is pressed.
  while (waitAnyKey() != g.keyEnter) {
  }
}

// The 5 stamina are paid before the roll, whatever its result. A hero with exactly 5 left drops to
// 0 and dies of the spell.
int16_t stunSpell(Game& g) {
  g.stamina = console::toWhole(g.stamina - 5);
  if (g.stamina <= 0) return SpellOutcome::kStaminaSpent;
  incantation(g, "O woe-begotten spirit, creature of darkness, fall now into dark oblivion,",
              "wander in the Deeps of Time and forget the dreadful purposes of your mind!");
  pauseFor(g, 0, "");
  incantation(g, "The creature turned limp, and a dream set upon him Dark as the",
              "Outer Void where once he walked alone ...");
  pauseFor(g, 0, "W");
  if (console::random() >= 0.5f) {
    printNormalAt(25, 4, "The " + g.foeName + " is stunned !" + blanks(20));
    // A stunned foe yields half its experience. The halving is in whole numbers and floor drops
    // the remaining fraction: foeXp 25 gives 12, and 2.5 + 12 is stored as 14.
    g.experience = std::floor(g.experience + static_cast<float>(g.foeXp / 2));
    g.inCombat = 0;
    return SpellOutcome::kWon;
  }
  printNormalAt(25, 4, "... but recovers with a snarl !");
  return SpellOutcome::kFoeLives;
}

int16_t psyLance(Game& g) {
  // Tested before the stamina is taken, so a spell beyond the hero costs nothing but the turn.
  if (g.stamina < g.foeCombatStr || g.psyPower < 49 || g.experience < 1000.0f)
    return SpellOutcome::kBeyondHero;
  g.stamina = console::toWhole(g.stamina - 10);
  if (g.stamina <= 0) return SpellOutcome::kStaminaSpent;
  if (g.foePsyPower == 0) {
    printNormalAt(24, 4, "This beast has no PSY to attack");
    return SpellOutcome::kFoeLives;
  }
  incantation(g, "My Mind is the Fire that shall consume you and all evil things around you.",
              "Let your inwards be filled with a Flame of Anguish!");
  pauseFor(g, 0, "");
  // One roll serves twice: below 0.4 the spell fails against a foe with PSY above 10, and
  // otherwise the same value sets the force in lanceDamage. Against weaker minds a low roll goes
  // through but strikes feebly.
  const float r = console::random();
  if (r < 0.4f && g.foePsyPower > 10) return SpellOutcome::kSpellFails;
  g.damageDealt = lanceDamage(g, r);
  if (g.damageDealt <= 0) {
    g.damageDealt = 0;
    return SpellOutcome::kShielded;
  }
  incantation(g, "Struck by a Bolt of Energy, howling he fled and",
              "the land echoed with the clamour of his torment.");
  pauseFor(g, 0, "W");
  return lanceStrikes(g);
}

int16_t energyBolt(Game& g) {
  if (g.psyPower < 77 || g.experience < 5000.0f) return SpellOutcome::kBeyondHero;
  g.stamina = console::toWhole(g.stamina - 20);
  if (g.stamina <= 0) return SpellOutcome::kStaminaSpent;
  incantation(g, "As Good and Evil clash, let lighting and flaming bolts leap at you,",
              "a creature of meanest form and foulest aspect. Burn, ye Spawn of Hell!");
  pauseFor(g, 0, "");
  printNormalAt(24, 4, "A bolt of energy lashes at the beast ...");
  pauseFor(g, 3, "W");
  // The bolt hits when the roll does not exceed this chance. With psyPower 78, a psyAptitude of 2
  // gives 3 * 78 / 780 = 0.3 and one of 0.5 gives 0.45, so a higher aptitude lowers the chance.
  if (console::random() > (5.0f - g.psyAptitude) * static_cast<float>(g.psyPower) / 780.0f) {
    printNormalAt(25, 4, "Missed it !");
    return SpellOutcome::kFoeLives;
  }
  // Drawn in separate statements because C++ does not fix the order in which call arguments are
  // evaluated; the order decides which roll helps the hero and which the foe.
  const float rnd1 = console::random();
  const float rnd2 = console::random();
  g.damageDealt = energyBoltDamage(g, rnd1, rnd2);
  if (g.damageDealt <= 0) {
    g.damageDealt = 0;
    return SpellOutcome::kShielded;
  }
  energyBoltStrikes(g);
  printWithNumber(24, 4, "It strikes home causing ", g.damageDealt, " damage !");
  if (g.foePsyPower + g.foeCombatStr > 0) {
    pauseFor(g, 4, "D");
    return SpellOutcome::kFoeLives;
  }
  pauseFor(g, 3, "");
  incantation(g, "Fire, smoke, and stench belched forth from the monster as",
              "flaming bolts chased him beyond the mortal plane.");
  pauseFor(g, 0, "");
  g.experience = g.experience + static_cast<float>(g.foeXp);
  g.inCombat = 0;
  return SpellOutcome::kWon;
}

// Turns the outcome code into the next state of the fight. A win or the hero's death returns at
// once; all other outcomes share the closing pause and hand the turn to the foe.
FightState actOnOutcome(Game& g) {
  switch (g.spellOutcome) {
    case SpellOutcome::kWon:
      pauseFor(g, 2, "");
      return FightState::SpellWon;
    case SpellOutcome::kStaminaSpent:
      printNormalAt(25, 4, "The spell saps all your strength ... the end is nigh");
      // Stands as the cause of death, which characterDeath expects in foeName.
      g.foeName = "EXHAUSTION";
      return FightState::HeroDead;
    case SpellOutcome::kBeyondHero:
      printNormalAt(25, 4, "Alas, good " + g.charName + ", that spell is beyond you");
      break;
    case SpellOutcome::kSpellFails:
      printNormalAt(25, 4, "But the spell fails ...!");
      break;
    case SpellOutcome::kShielded:
      printNormalAt(25, 4, "No use, the beast's PSY shields it");
      break;
    // No message here, since the code that set this outcome has already printed its own.
    default:  // the foe lives on
      break;
  }
  pauseFor(g, 3, "");
  return FightState::FoeTurn;
}

}  // namespace

int16_t lanceStrikes(Game& g) {
  // The message shows twice the force the lance takes from the foe's COMBAT STR.
  printWithNumber(25, 4, "The PSY-LANCE caused ", static_cast<float>(2 * g.damageDealt), " damage");
  // PSY loses three times the damage and COMBAT STR loses it once. Damage 5 against PSY 20 and
  // strength 4 leaves 5 and 0, so the foe lives. Both are held at 0 because a negative value would
  // offset the other in the sum below and count a living foe as dead.
  g.foePsyPower = console::toWhole(g.foePsyPower - 3 * g.damageDealt);
  if (g.foePsyPower < 0) g.foePsyPower = 0;
  g.foeCombatStr = console::toWhole(g.foeCombatStr - g.damageDealt);
  if (g.foeCombatStr < 0) g.foeCombatStr = 0;
  if (g.foePsyPower + g.foeCombatStr > 0) return SpellOutcome::kFoeLives;
  printNormalAt(25, 40, "... killing the creature");
  g.experience = g.experience + static_cast<float>(g.foeXp);
  g.inCombat = 0;
  return SpellOutcome::kWon;
}

// Strength takes the whole blow while any is left, and PSY loses a third only if the damage
// exceeds 10. Damage 20 against strength 15 and PSY 10 leaves 0 and 4: the surplus 5 is lost, and
// the next bolt falls wholly on PSY.
void energyBoltStrikes(Game& g) {
  if (g.foeCombatStr == 0) {
    g.foePsyPower = console::toWhole(g.foePsyPower - g.damageDealt);
  } else {
    g.foeCombatStr = console::toWhole(g.foeCombatStr - g.damageDealt);
    if (g.damageDealt > 10) g.foePsyPower = console::toWhole(g.foePsyPower - g.damageDealt / 3);
  }
  if (g.foePsyPower < 0) g.foePsyPower = 0;
  if (g.foeCombatStr < 0) g.foeCombatStr = 0;
}

// With combatStr 40, r 0.5, foe values 20 and 20 and fightSkill 0, the force is 1000 - 200 = 800,
// giving 800 / 50 / 4 = 4. The divisions cut to whole numbers, so a force below 200 does no damage
// and psyLance reports the foe as shielded.
int16_t lanceDamage(const Game& g, float r) {
  const float force = 50.0f * static_cast<float>(g.combatStr) * r -
                      5.0f * static_cast<float>(g.foePsyPower + g.foeCombatStr) + g.fightSkill;
  return static_cast<int16_t>(console::toWhole(force) / 50 / 4);
}

// The foe's PSY weighs ten times and its strength not at all. With combatStr 28, psyPower 80, foe
// PSY 5 and both rolls 0.5, the damage is 28 + 40 - 25 = 43. A result of 0 or less means shielded.
int16_t energyBoltDamage(const Game& g, float rnd1, float rnd2) {
  const float value = static_cast<float>(g.combatStr) + static_cast<float>(g.psyPower) * rnd1 -
                      10.0f * static_cast<float>(g.foePsyPower) * rnd2;
  return console::toWhole(std::floor(value));
}

FightState castSpell(Game& g) {
  printNormalAt(24, 4, "Oh EIDOEL, wizard of the mighty spells,");
  printNormalAt(25, 4, "I call upon thy aid ! ...");
  pauseFor(g, 3, "W");
  printNormalAt(25, 4, "Which spell seek ye (1-3)?");
  timedKeyWait(g);
  // Leaves before any stamina is spent and with spellOutcome unchanged.
  if (g.timedOut == 1) return FightState::TooSlow;

  const int spell = digitValue(g.inKey);
  if (spell < 1 || spell > 3) {
    printNormalAt(25, 4, "Dreamer!  There is no such spell ...");
    g.spellOutcome = SpellOutcome::kFoeLives;
  } else if (4.0f * static_cast<float>(g.psyPower) * console::random() >
             static_cast<float>(g.foePsyPower)) {
    // Every spell must first get past the foe's PSY. With psyPower 25 against PSY 50 the roll must
    // exceed 0.5. Stamina is charged inside the spell functions, so a call blocked here costs
    // none.
    g.spellOutcome = spell == 1 ? stunSpell(g) : spell == 2 ? psyLance(g) : energyBolt(g);
  } else {
    g.spellOutcome = SpellOutcome::kShielded;
  }
  return actOnOutcome(g);
}

}  // namespace game
