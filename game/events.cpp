/*
 * Applies chance events and treasure finds to the hero's values, with messages on rows 24 and 25.
 * The gold and power events print, add their gain and return with no pause of their own, while
 * findTreasure also moves the hero, pauses and names the next step. Gains are added uncapped here;
 * drawStatusPanel trims COMBAT STR, PSY POWER and STAMINA to the character's limits when it next
 * runs.
 */
#include "game/events.h"

#include <cmath>

#include "console/console.h"
#include "game/io.h"
#include "game/panel.h"

namespace game {

namespace {

// The aura and the ancient power differ only in their message.
void powerGain(Game& g) {
  // The product is floored before it is added, so a fraction is lost: level 3 with aptitude 1.5
  // adds 2 + 4 = 6 to PSY POWER.
  const float level = g.level;
  g.psyPower = console::toWhole(g.psyPower + 2.0f + std::floor(level * g.psyAptitude));
  g.combatStr = console::toWhole(g.combatStr + 1.0f + std::floor(level * g.combatAptitude));
  g.stamina = console::toWhole(g.stamina + 25.0);
}

// Callers record a find before calling, so it counts towards its own reward: the iskarn found at
// level 4, with no stones or helm, pays 100 x (1 + 4) = 500.
void reward(Game& g) {
  g.treasure += 100.0f * static_cast<float>(g.stones + g.hasIskarn + g.hasHelm + g.level);
}

}  // namespace

void findGold(Game& g) {
  // Level 3 and a draw of 0.5 give 31 pieces; the 1 added means that even a draw of 0 yields one.
  const int16_t amount =
      console::toWhole(std::floor(static_cast<float>(g.level) * console::random() * 20.0f + 1.0f));
  printAt(24, 4, "A hoard of");
  console::setColour(30, 0);
  console::printText(" GOLD! ");
  console::setColour(2, 0);
  console::printNumber(amount);
  console::printText("pieces!" + blanks(37));
  g.treasure += static_cast<float>(amount);
}

void feelAura(Game& g) {
  printAt(24, 4, "You feel the aura of the deep MAGIC all around you" + blanks(20));
  powerGain(g);
}

void ancientPower(Game& g) {
  printAt(24, 4, "A place of ancient power ..." + blanks(41));
  powerGain(g);
}

Next findTreasure(Game& g) {
  // The find is used up: the hero leaves a blank behind and stands on a blank.
  console::writeCell(g.playerPos, glyph::kBlank);
  // The old cell had to be blanked first, while playerPos still named it.
  g.playerPos = g.nextPos;
  g.underChar = glyph::kBlank;
  console::writeCell(g.playerPos, g.playerGlyph);
  console::writeCell(g.playerPos + 1, attr::kLightCyan);

  g.findRoll = console::random();
  printAt(24, 1, blanks(79));
  printAt(25, 1, blanks(79));
  // One roll serves the whole chain, so a high roll whose other conditions fail ends as a bauble:
  // in region 4 at level 3 with 3 stones already, 0.8 is no stone but still above 0.43.
  const float roll = g.findRoll;
  if (g.region == 6 && roll > 0.95f && g.stones == 6 && g.hasHelm == 0 && g.rating > 25) {
    g.hasHelm = 1;
    printAt(24, 4, "You found the Helm of Gwendolen !");
    reward(g);
  } else if (g.region == 5 && roll > 0.85f && g.hasIskarn == 0) {
    g.hasIskarn = 1;
    printAt(24, 4, "The Iskarn of Eidoel ... empty ...");
    reward(g);
  } else if (g.region == 4 && roll > 0.7f && g.hasIskarn == 1 && g.stones < 6 &&
             g.stones < g.level) {
    printAt(24, 4, "An iskarn stone ...");
    // Mode "D" leaves row 24 on screen, so the outcome appears beneath it.
    pauseFor(g, 4, "D");
    if (roll > 0.85f) {
      printAt(25, 4, "... but the wrong one !");
    } else {
      printAt(25, 4, "... the stone fits !");
      g.stones = static_cast<int16_t>(g.stones + 1);
      reward(g);
    }
  } else if (roll > 0.43f) {
    printAt(24, 4, "A worthless bauble");
  } else {
    printAt(24, 4, "A precious stone !");
    reward(g);
  }
  pauseFor(g, 3, "");
  return Next::NextTurn;
}

}  // namespace game
