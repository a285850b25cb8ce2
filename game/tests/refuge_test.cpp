/*
 * Plays out what happens when the hero reaches a castle and when the hero dies, on a console whose
 * keys and clock the test controls. The fixture puts a WIZARD beside a castle; a test scripts the
 * keys, calls castleRefuge or characterDeath, and then compares the returned step, the hero's
 * figures, the screen and the chronicle file. The file is emptied before the call, so whatever it
 * holds afterwards was written by that call. Elapsed time is checked too, because the pauses are
 * part of the expected behaviour.
 */
#include "game/refuge.h"

#include <string>

#include "console/console.h"
#include "console/core/screen_store.h"
#include "game/tests/game_disk.h"
#include "game/world.h"

namespace game {
namespace {

using testing::GameDisk;
using testing::recordLine;

class Refuge : public GameDisk {
 protected:
  // A WIZARD one step west of a castle of the land at row 10, column 40, on the path.
  Game atTheCastle() {
    console::setColour(2, 0);  // the colour of play
    Game g;
    g.charName = "MERLIN";
    g.className = "WIZARD";
    g.charType = 1;
    g.psyAptitude = 2.0f;
    g.combatAptitude = 0.5f;
    g.combatStr = 12;
    g.psyPower = 30;
    g.stamina = 60;
    g.experience = 5;
    g.treasure = 40;
    g.turns = 0;
    g.region = 1;
    g.randomSeed = 3;
    // The hero stands at nextPos only after the move, so playerPos and nextPos differ here. A cell
    // takes two bytes, the character at its offset and the colour at offset + 1.
    g.playerPos = static_cast<int16_t>(cellOffset(10, 39));
    g.nextPos = static_cast<int16_t>(cellOffset(10, 40));
    g.underChar = glyph::kPathDown;
    console::writeCell(g.playerPos, glyph::kPlayer);
    console::writeCell(g.playerPos + 1, attr::kLightCyan);
    console::writeCell(g.nextPos, glyph::kUpperHalf);
    console::writeCell(g.nextPos + 1, 0x06);
    return g;
  }
  std::string row(int n) const { return console::testing::rowText(n); }
  double elapsed() const { return console_->elapsedSeconds(); }
};

TEST_F(Refuge, StayingHealsAndGoesOnWithTheNextTurn) {
  writeChronicle("");
  keys("{dump}qn");  // q is not an answer
  Game g = atTheCastle();
  EXPECT_EQ(castleRefuge(g), Next::NextTurn);
  EXPECT_EQ(g.combatStr, 20);
  EXPECT_EQ(g.stamina, 100);  // 150, cut to the WIZARD's limit by the panel
  EXPECT_EQ(g.rating, 1);
  EXPECT_EQ(g.playerPos, cellOffset(10, 40));
  // The castle glyph is kept in underChar, while the path cell just left gets its own glyph back
  // in green.
  EXPECT_EQ(g.underChar, glyph::kUpperHalf);
  const console::ScreenStore& s = console::screenStore();
  EXPECT_EQ(s.charAt(10, 39), glyph::kPathDown);
  EXPECT_EQ(s.attrAt(10, 39), attr::kGreen);
  EXPECT_EQ(s.charAt(10, 40), glyph::kPlayer);
  EXPECT_EQ(s.attrAt(10, 40), attr::kLightCyan);
  EXPECT_EQ(row(20).substr(0, 20), "   MERLIN the WIZARD");
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(row(25), std::string(80, ' '));
  // The question, then 2 + 3 + 5 + 2 seconds to the healing and 5 more with its message.
  const std::string& d = dumps();
  // The padding fills the row to 80 columns (3 + 25 + 52), so leftovers of an earlier message
  // would fail the search.
  EXPECT_NE(d.find("   Thou art safe in a castle" + std::string(52, ' ')), std::string::npos);
  EXPECT_NE(d.find("   Wilt thou leave the land of OSBEORHT (Y/N) ?" + std::string(33, ' ')),
            std::string::npos);
  EXPECT_NEAR(elapsed(), 17.0, 0.5);
  EXPECT_EQ(chronicle(), "");
}

TEST_F(Refuge, LeavingWithOrWithoutASave) {
  // COMBAT STR is already 20 in the record but stamina still 60, since the healing comes only to
  // those who stay.
  const std::string saved =
      recordLine("MERLIN", "WIZARD", 1, 0, 40, 5, 20, 30, 0, 0, 0, " ", 60, 1, 3) + "\x1a";
  struct Case {
    const char* script;
    std::string file;
  };
  // The dump falls between the two answers and catches the save question. The second script shows
  // that lower case counts and that x is passed over.
  const Case cases[] = {{"Y{dump}N", ""}, {"y{dump}xy", saved}};
  for (const Case& c : cases) {
    writeChronicle("");
    keys(c.script);
    Game g = atTheCastle();
    EXPECT_EQ(castleRefuge(g), Next::AfterGame) << c.script;
    EXPECT_EQ(chronicle(), c.file) << c.script;
    EXPECT_NE(dumps().find("   Do you wish to save MERLIN ?"), std::string::npos);
    EXPECT_NE(dumps().find("   Please key in Y or N ..."), std::string::npos);
    EXPECT_EQ(console::screenStore().attrAt(25, 24), 0x0E);  // " ..." in yellow
    EXPECT_EQ(console::screenStore().attrAt(25, 4), 0x02);
    EXPECT_EQ(row(10)[39], static_cast<char>(glyph::kPlayer));  // the castle screen stays
  }
}

TEST_F(Refuge, DeathWithoutSixStonesIsRecorded) {
  writeChronicle("");
  keys("");
  Game g = atTheCastle();
  // One stone short of the six that bring a character back.
  g.stones = 5;
  g.hasIskarn = 1;
  g.inCombat = 1;
  g.foeName = "DROWNING";
  EXPECT_EQ(characterDeath(g), Next::AfterGame);
  EXPECT_EQ(
      chronicle(),
      recordLine("MERLIN", "WIZARD", 0, 0, 40, 5, 0, 7, 1, 5, 0, "DROWNING", 0, 1, 3) + "\x1a");
  EXPECT_EQ(g.inCombat, 0);
  EXPECT_EQ(row(10), std::string(80, ' '));  // the screen is cleared
  EXPECT_NEAR(elapsed(), 8.0, 0.5);          // the caller's message 3 s, the lament 5 s
}

TEST_F(Refuge, SixStonesBringTheCharacterBackAtTheWestCastle) {
  writeChronicle("");
  keys("");
  Game g = atTheCastle();
  // Drawing the land fills pathCells, whose first entry is the west castle.
  drawRegion(g);  // the land with its path
  const int16_t westCastle = g.pathCells[0];
  ASSERT_NE(westCastle, 0);
  const std::array<int16_t, 100> path = g.pathCells;
  // The region is changed only after the drawing, so the return must switch back to region 1 and
  // lay out the same path again.
  g.region = 3;  // killed in the forest
  g.stones = 6;
  g.hasIskarn = 1;
  g.hasHelm = 1;
  g.treasure = 900;
  g.experience = 77;
  g.rating = 4;
  g.foeName = "WRAITH";
  EXPECT_EQ(characterDeath(g), Next::PlacePlayer);
  EXPECT_EQ(g.hasIskarn, 0);
  EXPECT_EQ(g.stones, 0);
  EXPECT_EQ(g.treasure, 0);
  EXPECT_EQ(g.combatStr, 30);
  EXPECT_EQ(g.psyPower, 30);
  EXPECT_EQ(g.stamina, 100);  // 150 cut to the WIZARD's limit
  EXPECT_EQ(g.hasHelm, 1);
  EXPECT_EQ(g.experience, 77);
  EXPECT_EQ(g.rating, 4);
  EXPECT_EQ(g.region, 1);
  EXPECT_EQ(g.landReturnPos, westCastle);
  EXPECT_EQ(g.nextPos, westCastle);
  EXPECT_EQ(g.pathCells, path);  // the same path
  EXPECT_EQ(console::screenStore().cells[westCastle], glyph::kUpperHalf);
  EXPECT_EQ(row(21).substr(27, 17), "PSY POWER   = 30 ");
  EXPECT_EQ(chronicle(), "");  // nothing is written
}

}  // namespace
}  // namespace game
