// The game menu between games: the chronicle, a new character, continuing a living one from its
// record (the record stays as it is), or leaving for the menu program.
#include "game/game_menu.h"

#include <cmath>
#include <string>

#include "console/console.h"
#include "game/chronicle.h"
#include "game/io.h"

namespace game {
namespace {

void newGameReset(Game& g) {
  g.continueGame = 0;
  g.pathCells[0] = 0;
  g.treasure = 0;
  g.turns = 0;
  g.hasIskarn = 0;
  g.stones = 0;
  g.hasHelm = 0;
  g.rating = 0;
}

void boxedChoice(int row, const char* key, const char* text) {
  console::setColour(0, 15);
  printAt(row, 25, key);
  console::setColour(2, 0);
  console::printText(text);
}

void drawChoices() {
  boxedChoice(19, " A ", "  Start a New Game");
  boxedChoice(21, " B ", "  Continue One of the Above Games");
  boxedChoice(23, " X ", "  E X I T");
  printAt(25, 1, "Enter your choice (A,B,X) ");
  console::setColour(14, 0);
  console::printText("...");
  console::setColour(2, 0);
}

// A number of the chronicle made whole for a whole-number variable. A hand-edited chronicle can
// hold a number no such variable takes; the report names the record it came from.
int16_t wholeItem(float value, int record, int item) {
  const double rounded = std::round(static_cast<double>(value));
  if (rounded < -32768 || rounded > 32767) {
    console::fatalError("Overflow", "continuing record " + std::to_string(record) +
                                        " of A:ISKARN90.LOG, item " + std::to_string(item));
  }
  return console::toWhole(value);
}

void loadRecord(Game& g, int k) {
  const LogRecord& r = g.logTable[k];
  g.charName = r.name;
  g.className = r.typeName;
  g.rating = wholeItem(r.rating, k, 3);
  g.turns = wholeItem(r.turns, k, 4);
  g.treasure = r.treasure;
  g.experience = r.experience;
  g.combatStr = wholeItem(r.combatStr, k, 7);
  g.psyPower = wholeItem(r.psyPower, k, 8);
  g.hasIskarn = wholeItem(r.hasIskarn, k, 9);
  g.stones = wholeItem(r.stones, k, 10);
  g.hasHelm = wholeItem(r.hasHelm, k, 11);
  g.foeName = r.cause;
  g.stamina = wholeItem(r.stamina, k, 13);
  g.charType = wholeItem(r.charType, k, 14);
  g.randomSeed = wholeItem(r.randomSeed, k, 15);
  const CharacterType& type = characterType(g.charType);
  g.psyAptitude = type.psyAptitude;
  g.combatAptitude = type.combatAptitude;
  g.continueGame = 1;
}

// After "B": true once a record has been loaded, false to go back to the A/B/X choice.
bool continueSelection(Game& g) {
  for (int row = 19; row <= 24; ++row) printAt(row, 1, blanks(79));
  for (;;) {
    printAt(25, 1, "Which game (1-9) ?");
    console::setColour(14, 0);
    console::printText(" ...");
    console::setColour(2, 0);
    console::printText(blanks(20));
    do {
      readMenuKey(g);
    } while (g.inKey[0] < '1' || g.inKey[0] > '9');
    g.chosenGame = static_cast<int16_t>(g.inKey[0] - '0');
    if (g.chosenGame <= g.logCount) break;
  }
  const LogRecord& r = g.logTable[g.chosenGame];
  if (r.treasure > 0 && r.combatStr > 0) {
    loadRecord(g, g.chosenGame);
    return true;
  }
  printAt(25, 1, "Sorry, but ");
  console::printText(r.name);
  console::printText(" has passed from the Mortal Plane - choose another game.");
  printAt(20, 25, "Strike Any Key When Ready to Continue ");
  console::setColour(14, 0);
  console::printText("...");
  waitAnyKey();
  clearRows(19, 25);
  return false;
}

}  // namespace

void readMenuKey(Game& g) { g.inKey = capitalized(waitSingleChar()); }

void gameMenu(Game& g) {
  readLog(g);
  if (g.logCount == 0) {
    newGameReset(g);
    return;
  }
  showChronicle(g);
  for (;;) {
    drawChoices();
    readMenuKey(g);
    if (g.inKey == "A") {
      newGameReset(g);
      return;
    }
    if (g.inKey == "X") return;
    if (g.inKey == "B") {
      g.pathCells[0] = 0;
      if (continueSelection(g)) return;
    }
  }
}

Next afterGame(Game& g) {
  gameMenu(g);
  if (g.inKey == "X") endProgram(g);
  return Next::GameStart;
}

void endProgram(Game&) {
  console::clearScreen();
  console::resetProgram();
  console::setColour(2, 0, 0);
  console::runProgram("A:ISKARN01.EXE");
  console::exitProgram();  // only if the hand-over ever came back
}

void toggleSound(Game& g) { g.soundOn = g.soundOn == 1 ? 0 : 1; }

}  // namespace game
