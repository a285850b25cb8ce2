// The fight's internals: its states, the one loop that runs them, and the damage and draw formulas
// as pure functions of the game values and the random numbers they are given. Every state runs to
// its end and names the next; only the endings leave the loop, so the stack never grows.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/state.h"

namespace game {

enum class FightState {
  Opening,        // surprise roll after the set-up
  Surprised,      // attack or retreat
  StrikePrompt,   // "STRIKE QUICKLY !!!"
  AwaitAction,    // the hero's stroke or call for a spell
  TooSlow,        // no answer in time
  AfterExchange,  // pause, then "Finish him off!" or the foe's turn
  FoeTurn,        // blow or lightning
  CastSpell,      // the invocation and the chosen spell
  // Endings.
  Won,           // the foe's COMBAT STR fell to 0 by a stroke
  SpellWon,      // a spell ended the fight (its messages and pause are done)
  FoeExhausted,  // the foe spent its last strength or PSY
  Retreated,
  HeroDead,  // cause of death in foeName
};

bool isEnding(FightState s);
// Runs one state that is not an ending and returns the state that follows.
FightState fightStep(Game& g, FightState s);
// Runs states from `start` until an ending, performs the ending (the foe no longer staggers),
// and says where the turn loop goes on.
Next runFight(Game& g, FightState start);

// States kept in their own files.
FightState foeTurn(Game& g);    // foe_attack.cpp
Next foeExhausted(Game& g);     // foe_attack.cpp
FightState castSpell(Game& g);  // spells.cpp

// The encounter up to the pause: announcement, clash, the foe drawn and given its values, its
// name on row 24. Returns the foe's table index.
int setUpEncounter(Game& g);
// The monster draw: the table index of the foe met in the current region (monsterKinds, level),
// drawn with the game's random numbers; in water only the water monsters.
int drawMonster(const Game& g, bool inWater);
bool heroInWater(const Game& g);
// The foe's starting values for table entry `index`; rnd is the draw for that value.
int16_t foeStrengthFor(int16_t baseStrength, int16_t level, int16_t heroCombatStr, float rnd);
int16_t foePsyFor(int16_t basePsy, int16_t level, float rnd);
int16_t foeXpFor(int index, int16_t level);

// The hero's stroke: the hit factor for `key` (2.0 head, 1.0 body, 0.3 legs) with r = RND x 10,
// or 0 for a miss.
float strokeHitFactor(std::string_view key, float r, int16_t combatStr, int16_t foeCombatStr);
// Damage of a stroke that is not a finishing blow, before a negative value is cut to 0.
int16_t strokeDamage(const Game& g, float rnd);

// The foe's blow (after its COMBAT STR has paid for it) and bolt, before any cut to 0.
int16_t blowDamage(const Game& g, float rnd);
int16_t boltDamage(const Game& g, float rnd);

// What a spell hands back to the fight (spellOutcome).
namespace SpellOutcome {
inline constexpr int16_t kWon = 1;
inline constexpr int16_t kFoeLives = 2;
inline constexpr int16_t kBeyondHero = 4;
inline constexpr int16_t kStaminaSpent = 5;
inline constexpr int16_t kSpellFails = 6;
inline constexpr int16_t kShielded = 7;
}  // namespace SpellOutcome

// The wound of the foe's blow or bolt of damageTaken (> 0) on the hero.
void woundFromBlow(Game& g);
void woundFromBolt(Game& g);

// The PSY-LANCE's last steps for its force damageDealt: the message, the foe's losses, and
// whether they killed it (kWon) or not (kFoeLives).
int16_t lanceStrikes(Game& g);
// The energy bolt's damageDealt (> 0) taken from a spirit's PSY POWER, or from the foe's COMBAT
// STR and, above 10, a third of it from its PSY POWER too; neither goes below 0.
void energyBoltStrikes(Game& g);
// The PSY-LANCE's force for the roll r, and the energy bolt's damage for its two rolls.
int16_t lanceDamage(const Game& g, float r);
int16_t energyBoltDamage(const Game& g, float rnd1, float rnd2);

// Shared by the fight's files: ordinary text is green on black.
void normalColour();
void printNormalAt(int row, int col, std::string_view text);
// A number in its display form inside a message: prefix, number, suffix.
void printWithNumber(int row, int col, std::string_view prefix, float value,
                     std::string_view suffix);

}  // namespace game
