// The castle refuge, leaving the land, death and resurrection. Each ends by naming where the game
// goes on: the turn loop (after healing or resurrection) or the game menu (the game is over).
#include "game/refuge.h"

#include <string>

#include "console/console.h"
#include "game/chronicle.h"
#include "game/game_menu.h"
#include "game/io.h"
#include "game/panel.h"
#include "game/world.h"

namespace game {
namespace {

// Reads keys until inKey holds a capital Y or N; anything else is dropped and another key is read.
std::string readYesNo(Game& g) {
  for (;;) {
    readMenuKey(g);
    if (g.inKey == "Y" || g.inKey == "N") return g.inKey;
  }
}

Next leaveLand(Game& g) {
  printAt(24, 4, "Do you wish to save " + g.charName + " ?");
  printAt(25, 4, "Please key in Y or N");
  console::setColour(14, 0);
  console::printText(" ...");
  console::setColour(2, 0);
  if (readYesNo(g) == "Y") writeLog(g);
  return Next::AfterGame;
}

// Paid for with the Iskarn, the stones and the treasure; experience, turns and the helm stay. With
// stones back at 0, a second death is final unless six are gathered again.
Next resurrect(Game& g) {
  g.hasIskarn = 0;
  g.stones = 0;
  g.treasure = 0;
  g.combatStr = 30;
  g.stamina = 150;
  g.psyPower = 30;
  printAt(25, 4, "EIDOEL'S Iskarn Protects thy soul ... LIVE again...");
  pauseFor(g, 3, "");
  g.landReturnPos = g.pathCells[0];
  g.region = 1;
  drawRegion(g);
  drawStatusPanel(g);
  return Next::PlacePlayer;
}

}  // namespace

Next castleRefuge(Game& g) {
  printAt(24, 4, "Thou art safe in a castle" + blanks(40));
  if (g.combatStr < 20) g.combatStr = 20;

  // Order matters here: the old cell gets its character back first, then underChar is read from
  // the new cell before the player's glyph overwrites it. Offset + 1 is the cell's colour.
  console::writeCell(g.playerPos, g.underChar);
  console::writeCell(g.playerPos + 1, attr::kGreen);
  g.underChar = static_cast<int16_t>(console::readCell(g.nextPos));
  g.playerPos = g.nextPos;
  console::writeCell(g.playerPos, g.playerGlyph);
  console::writeCell(g.playerPos + 1, attr::kLightCyan);

  printAt(25, 4, "Wilt thou leave the land of OSBEORHT (Y/N) ?" + blanks(30));
  const std::string answer = readYesNo(g);
  pauseFor(g, 2, "W");
  // inKey is Y or N at this point, so showRating does not take its E-key path and leaves the
  // stamina alone.
  showRating(g);
  pauseFor(g, 2, "W");
  if (answer == "Y") return leaveLand(g);

  g.stamina = 150;
  printAt(24, 4, "Thy wounds healed...thy sword sharp          ");
  printAt(25, 4, "go as the gods demand...trust none other");
  pauseFor(g, 5, "");
  return Next::NextTurn;
}

Next characterDeath(Game& g) {
  // The zeros make writeLog record a dead hero with foeName as the cause, so foeName must be set
  // before the call. When six stones are held, resurrect replaces them.
  g.stamina = 0;
  g.combatStr = 0;
  g.psyPower = 0;
  g.inCombat = 0;
  pauseFor(g, 3, "");
  if (g.stones == 6) return resurrect(g);

  printAt(24, 4, "Oh what a frail shell.");
  printAt(25, 4, "Is this what we call MAN ?");
  pauseFor(g, 5, "W");
  writeLog(g);
  console::clearScreen();
  return Next::AfterGame;
}

}  // namespace game
