/*
 * Prepares the program once, then opens each game with a new or continued hero. programStart sets
 * the screen, key strings and defaults in the shared Game, takes the random seed from the clock
 * and loads the monsters before handing over to the game menu. gameStart relies on that set-up and
 * on continueGame: unless it is 1, the player names a hero and picks a type. Both paths then meet
 * at the sound question, the seeding and the drawing of the land.
 */
#include "game/startup.h"

#include <string>

#include "console/console.h"
#include "game/encounter.h"
#include "game/game_menu.h"
#include "game/io.h"
#include "game/line_input.h"
#include "game/panel.h"
#include "game/world.h"

namespace game {

namespace {

constexpr std::string_view kStartTune =
    "mbt100l4o2mla.b-8a8b-8o3c.fp8o2f.g8f8g8a8b-8a8gp8t100l4o2mla.b-8a8b-8o3c.fp8o2a.g8f8g8ffp8";
// Must equal the count of numbers ahead of the first monster in the data list, end mark included.
constexpr int kMazeNumbers = 32;

}  // namespace

Next programStart(Game& g) {
  console::clearScreen();
  console::hideKeyLine();
  console::clearKeyTexts();
  console::selectTextScreen();
  console::setColour(2, 0, 0);
  console::resetProgram();
  console::setClock("00:00:01");
  console::resetKeyFlags();
  // The segments are B800 and B000 in hex, the PC's colour and monochrome text memory. Both exceed
  // 32767, hence the float field.
  switch (console::displayKind()) {
    case console::DisplayKind::colour80:
      g.screenSegment = 47104.0f;
      break;
    case console::DisplayKind::mono80:
      g.screenSegment = 45056.0f;
      break;
    case console::DisplayKind::otherDisplay:
      console::clearScreen();
      printAt(24, 1, "The ISKARN requires an IBM compatible MONOCHROME or CGA card ...");
      waitSingleChar();
      endProgram(g);
  }
  g.keyEsc = std::string(1, '\x1b');
  g.keyEnter = std::string(1, '\r');
  g.keyBackspace = std::string(1, '\b');
  g.keyDelCode = std::string(1, static_cast<char>(83));
  g.keyTab = std::string(1, '\t');
  g.enterGlyph = {static_cast<char>(17), static_cast<char>(196), static_cast<char>(217)};
  g.continueGame = 0;
  g.inCombat = 0;
  g.soundOn = 0;
  g.turns = 0;
  g.treasure = 0.0f;
  g.inKey.clear();
  g.monsterKinds.clear();
  g.pauseMode.clear();
  g.chosenGame = 0;
  g.logCount = 0;
  // mmss of the clock just set: normally 1.
  const std::string clock = console::clockText();
  // Minutes and seconds are joined as digits: 00:00:01 gives "0001", so 1, and 00:02:05 would give
  // 205. The highest value, 5959, fits 16 bits.
  g.randomSeed = static_cast<int16_t>(std::stoi(clock.substr(3, 2) + clock.substr(6, 2)));
  // The values are thrown away; the reads only move dataPos to the first monster entry, where
  // loadMonsterTable has to begin.
  for (int k = 0; k < kMazeNumbers; ++k) readData(g);
  loadMonsterTable(g);
  return Next::GameMenu;
}

Next gameStart(Game& g) {
  if (g.continueGame != 1) {
    console::clearScreen();
    do {
      g.promptText = "Choose your character's name ... ";
      g.promptRow = 22;
      g.promptCol = 4;
      g.fieldRow = 22;
      g.fieldCol = 40;
      g.fieldLen = 14;
      lineInput(g);
    } while (g.inKey.empty());
    // Copied now because inKey is reused for the type key below.
    g.charName = g.inKey;
    printAt(5, 1, "Character types . . . choose carefully, ");
    console::printText(g.charName);
    console::endLine();
    printAt(8, 25, "WIZARD    (1)");
    printAt(9, 25, "THINKER   (2)");
    printAt(10, 25, "BARBARIAN (3)");
    printAt(11, 25, "WARRIOR   (4)");
    printAt(12, 25, "DRUID     (5)");
    g.inKey = waitSingleChar();
    g.charType = static_cast<int16_t>(digitValue(g.inKey));
    // Keys outside 1-5 are not asked again; they give the PEASANT.
    const CharacterType& type = characterType(g.charType);
    g.className = type.className;
    g.psyAptitude = type.psyAptitude;
    g.combatAptitude = type.combatAptitude;
    g.combatStr = type.combatStr;
    g.psyPower = type.psyPower;
    g.experience = 5.0f;
    g.stamina = 150;
  }
  printAt(21, 4, "Do you wish to start with the SOUND effects ON?  Press Y or N ...");
  g.inKey = waitSingleChar();
  g.soundOn = (g.inKey == "Y" || g.inKey == "y") ? 1 : 0;
  clearRows(21, 24);
  console::setCursor(21, 4);
  if (g.soundOn == 1) console::playTune(kStartTune);
  console::printText("Good luck ");
  console::printText(g.charName);
  console::printText(" the ");
  console::printText(g.className);
  // The same seed repeats the same random sequence, and the chronicle stores the seed with the
  // hero.
  console::seedRandom(g.randomSeed);
  pauseFor(g, 2, "D");
  g.region = 1;
  drawRegion(g);
  pauseFor(g, 1, "");
  return Next::PlacePlayer;
}

}  // namespace game
