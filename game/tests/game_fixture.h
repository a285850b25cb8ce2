// What the game's unit tests share: a fresh console fed from a key script, and a character set up
// as character creation leaves it, standing on a blank screen.
#pragma once

#include <string>

#include "console/console.h"
#include "console/testing/testing.h"
#include "game/encounter.h"
#include "game/state.h"

namespace game::testing {

// The key constants and the monster table as start-up leaves them (the maze numbers come first
// in the data list).
inline void setStartUpValues(Game& g) {
  g.keyEnter = "\r";
  g.keyBackspace = "\b";
  g.keyTab = "\t";
  g.keyEsc = "\x1b";
  g.keyDelCode = "S";
  for (int k = 0; k < 32; ++k) readData(g);
  loadMonsterTable(g);
}

inline Game newCharacter(int typeKey, const std::string& name = "BRAND") {
  Game g;
  const CharacterType& type = characterType(typeKey);
  g.charName = name;
  g.className = type.className;
  g.charType = static_cast<int16_t>(typeKey);
  g.psyAptitude = type.psyAptitude;
  g.combatAptitude = type.combatAptitude;
  g.combatStr = type.combatStr;
  g.psyPower = type.psyPower;
  g.experience = 5.0f;
  g.stamina = 150;
  g.monsterKinds = "VAEGH";
  setStartUpValues(g);
  console::setColour(2, 0);
  return g;
}

// The characters of `length` cells from (row, col) as code-page-437 codes.
inline std::string cells(int row, int col, int length) {
  return console::testing::rowText(row).substr(col - 1, length);
}

inline int charAt(int row, int col) { return console::readCell(cellOffset(row, col)); }
inline int attrAt(int row, int col) { return console::readCell(cellOffset(row, col) + 1); }

}  // namespace game::testing
