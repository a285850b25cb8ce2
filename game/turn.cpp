/*
 * Runs the player's turn on the map: waits for a key, works out the cell it leads to and acts on
 * the character found there. The screen itself serves as the map, so what the player covers is
 * kept in underChar and put back when he moves on. The returned Next names the step to follow:
 * NextTurn leads to nextTurn and its 10 stamina, ReadDirection reads another key without them.
 * placePlayer has to run after a region is drawn and before its first key.
 */
#include "game/turn.h"

#include <cmath>
#include <string>

#include "console/console.h"
#include "game/encounter.h"
#include "game/events.h"
#include "game/game_menu.h"
#include "game/io.h"
#include "game/panel.h"
#include "game/refuge.h"
#include "game/world.h"

namespace game {

namespace {

constexpr int kCodeEsc = 27;
constexpr int kCodeF1 = 59;

bool onPath(int code) { return code == glyph::kPathDown || code == glyph::kPathUp; }

// The key must not be empty. Arrow and function keys arrive as two characters with the code in the
// second, and the cast keeps codes above 127 from turning negative.
int lastCode(const std::string& key) { return static_cast<unsigned char>(key.back()); }

void addStamina(Game& g, int amount) {
  g.stamina = console::toWhole(static_cast<double>(g.stamina) + amount);
}

void printPathPrompt() { printAt(24, 4, "Safe on the path ... which way ?" + blanks(42)); }
void printMovePrompt() { printAt(24, 4, "Your move ... which direction ?" + blanks(44)); }

Next blocked() {
  printMovePrompt();
  return Next::ReadDirection;
}

// Event 1 of the roll: the circle of evil trades psychic power for strength and drains stamina.
Next circleOfEvil(Game& g) {
  printAt(24, 4, "A circle of EVIL ... depart in HASTE !" + blanks(32));
  // Whole division: levels 1 and 2 give 1, levels 3 and 4 give 2, and level 7 gives 4.
  const int x = (g.level + 1) / 2;
  g.combatStr = console::toWhole(static_cast<double>(g.combatStr) + x);
  g.psyPower = console::toWhole(static_cast<double>(g.psyPower) - x);
  addStamina(g, -20);
  if (g.stamina <= 0) {
    g.foeName = "EOGHAN";
    return Next::CharacterDeath;
  }
  return Next::NextTurn;
}

Next move(Game& g) {
  // The old cell is restored before underChar is overwritten, and the new cell is read before the
  // player's glyph covers it. Water keeps its own colour, so the colour is written only for other
  // ground.
  console::writeCell(g.playerPos, g.underChar);
  if (g.underChar != glyph::kWater) console::writeCell(g.playerPos + 1, attr::kGreen);
  g.underChar = static_cast<int16_t>(console::readCell(g.nextPos));
  g.playerPos = g.nextPos;
  console::writeCell(g.playerPos, g.playerGlyph);
  if (g.underChar != glyph::kWater) console::writeCell(g.playerPos + 1, attr::kLightCyan);

  if (onPath(g.underChar)) {
    console::setCursor(22, 57, 0);
    console::printNumber(g.turns);
    return Next::ReadDirection;
  }
  g.roll = console::random();
  // A quarter of the rolls start an encounter, half find nothing, and the last quarter draws a
  // number from 1 to 6, each with a chance of 1 in 24.
  if (g.roll < 0.25f) return startEncounter(g);
  if (g.roll <= 0.75f) {
    printAt(24, 4, "Nothing of value, but search on, brave ");
    console::printText(g.charName);
    console::printText(".   Which way?");
    drawStatusPanel(g);
    // ReadDirection does not pass through nextTurn, so the turn's 10 stamina are given here.
    addStamina(g, 10);
    return Next::ReadDirection;
  }
  g.roll = std::floor(console::random() * 6.0f + 1.0f);
  const int event = static_cast<int>(g.roll);
  if (event == 1) {
    if (circleOfEvil(g) == Next::CharacterDeath) return Next::CharacterDeath;
  } else if (event <= 3) {
    findGold(g);
  } else if (event <= 5) {
    feelAura(g);
  } else {
    ancientPower(g);
  }
  pauseFor(g, event == 1 ? 2 : 3, "");
  return Next::NextTurn;
}

Next tryStep(Game& g, int direction) {
  // Directions 1 to 9 run row by row from the top left. Direction 6 gives c = 2 and r = 2, so the
  // offset below changes by 4 + 320 - 322 = 2, one column right; direction 8 gives 160, one row
  // down.
  const int c = (direction - 1) % 3;
  const int r = (direction + 2) / 3;
  // Off the screen (possible only from the blank ground outside a castle): refused like a
  // wall, without counting the turn. A step past column 1 or 80 is off the screen too, though
  // its offset would lie on the neighbouring row.
  const int row = offsetRow(g.playerPos) + r - 2;
  const int col = offsetCol(g.playerPos) + c - 1;
  if (row < 1 || row > console::kScreenRows || col < 1 || col > console::kScreenCols) {
    return blocked();
  }
  g.nextPos = static_cast<int16_t>(g.playerPos + 2 * c + 160 * r - 322);
  g.turns = console::toWhole(g.turns + 1.0);
  g.destChar = static_cast<int16_t>(console::readCell(g.nextPos));

  if (g.destChar == glyph::kBlank || g.destChar == glyph::kSwampCover) return move(g);
  if (g.destChar == glyph::kUpperHalf && g.region == 1) return castleRefuge(g);
  if (g.destChar == glyph::kFullBlock && (g.region == 2 || g.region == 3)) return tryLeave(g);
  if (g.destChar == glyph::kFullBlock || g.destChar == glyph::kTree) {
    g.turns = console::toWhole(g.turns - 1.0);
    return blocked();
  }
  // Castle walls count the turn.
  if ((g.destChar == glyph::kLowerHalf || g.destChar == glyph::kUpperHalf) && g.region > 3) {
    return blocked();
  }
  switch (g.destChar) {
    case glyph::kForestEntrance:
    case glyph::kCastleEntrance:
    case glyph::kSwampEntrance:
    case glyph::kIsland:
      return enterRegion(g);
    case glyph::kDoor:
      return tryLeave(g);
    case glyph::kStairs:
      return takeStairs(g);
    case glyph::kWater:
      // Paid before the move, so he can drown without reaching the cell: 20 stamina is fatal, 21
      // leaves 1.
      addStamina(g, -20);
      if (g.stamina <= 0) {
        g.foeName = "DROWNING";
        return Next::CharacterDeath;
      }
      return move(g);
    case glyph::kPlaceOfPower:
      return findTreasure(g);
    default:
      return move(g);
  }
}

// Polls until a direction key arrives (or a key that leaves the loop), then tries the step.
Next readKey(Game& g) {
  for (;;) {
    g.inKey = waitAnyKey();
    if (g.inKey == g.keyEnter || g.inKey == g.keyBackspace || g.inKey == g.keyTab) continue;
    if (g.inKey == "E" || g.inKey == "e") {
      showRating(g);
      return Next::NextTurn;
    }
    const int code = lastCode(g.inKey);
    if (code == kCodeF1) {
      toggleSound(g);
      continue;
    }
    if (g.soundOn == 1) {
      console::tone(console::toWhole(console::random() * 700.0f + 37.0f), 0.5f);
    }
    if (code == kCodeEsc) endProgram(g);
    int direction = 0;
    // Codes 71 to 73 are Home, Up and PgUp and become 1 to 3; 79 to 81 are End, Down and PgDn and
    // become 7 to 9.
    if (code >= 71 && code <= 73) direction = code % 70;
    if (code >= 79 && code <= 81) direction = code % 72;
    if (code == 75) direction = 4;
    if (code == 77) direction = 6;
    if (direction != 0) return tryStep(g, direction);
  }
}

// One five-second wait of timedKeyWait; false when F1 switched the sound and the wait starts
// again.
bool awaitFightKey(Game& g) {
  g.timedOut = 0;
  const long start = clockStart();
  g.pauseSecs = 5;
  while (!secondsPassed(start, g.pauseSecs)) {
    g.inKey = console::pollKey();
    if (g.inKey.empty()) {
      console::waitForKeyOrSecond();
      continue;
    }
    if (lastCode(g.inKey) == kCodeEsc) endProgram(g);
    // The length test matters because a plain semicolon also has code 59.
    if (g.inKey.size() == 2 && lastCode(g.inKey) == kCodeF1) {
      toggleSound(g);
      return false;
    }
    // Enter, Backspace, Tab and two-character keys end the wait at once but count as no answer,
    // just like running out of time.
    if (g.inKey == g.keyEnter || g.inKey == g.keyBackspace || g.inKey == g.keyTab ||
        g.inKey.size() == 2) {
      g.timedOut = 1;
    } else {
      g.inKey = capitalized(g.inKey);
    }
    return true;
  }
  g.timedOut = 1;
  g.inKey.clear();
  return true;
}

}  // namespace

Next placePlayer(Game& g) {
  g.playerPos = g.nextPos;
  g.underChar = static_cast<int16_t>(console::readCell(g.playerPos));
  console::writeCell(g.playerPos, g.playerGlyph);
  console::writeCell(g.playerPos + 1, attr::kLightCyan);
  return Next::NextTurn;
}

Next nextTurn(Game& g) {
  addStamina(g, 10);
  if (onPath(g.underChar)) {
    printPathPrompt();
  } else {
    printMovePrompt();
  }
  return readKey(g);
}

Next readDirection(Game& g) {
  // Off the path, row 24 already holds the text of blocked or of the empty search, so no prompt is
  // printed over it.
  if (onPath(g.underChar)) printPathPrompt();
  return readKey(g);
}

void timedKeyWait(Game& g) {
  while (!awaitFightKey(g)) {
    // F1 switched the sound: the five seconds start again.
  }
  clearRows(24, 25);
}

}  // namespace game
