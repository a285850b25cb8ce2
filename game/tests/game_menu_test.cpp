/*
 * Runs gameMenu against a real chronicle file and a scripted console, then checks the Game it
 * leaves, the screen and the file. A test writes the chronicle first, then loads the keys, then
 * calls the menu, which reads both. When the script runs out at a key wait the program ends with
 * scriptEnded, so a test can stop the menu there and read the screen as it stood. Screens that are
 * later overwritten are caught by {dump} in the script and searched through dumps().
 */
#include "game/game_menu.h"

#include <string>

#include "console/core/screen_store.h"
#include "game/tests/game_disk.h"

namespace game {
namespace {

using testing::GameDisk;
using testing::recordLine;

// The three records cover the menu's verdicts: living_ can be continued, while dead_ and poor_ are
// turned away. Their place in the written file decides the number that picks them, so "B2" means
// the second line.
class GameMenu : public GameDisk {
 protected:
  // A game that has been played: everything a new game must reset is set.
  static Game playedGame() {
    // Each value differs from what expectNewGame wants, so a field the menu forgets to reset shows
    // up as a failure.
    Game g;
    g.continueGame = 1;
    g.pathCells[0] = 1234;
    g.treasure = 99;
    g.turns = 40;
    g.hasIskarn = 1;
    g.stones = 4;
    g.hasHelm = 1;
    g.rating = 9;
    g.randomSeed = 77;
    g.inKey = "N";
    return g;
  }
  // Apart from the seed, these fields must be back at zero. The seed must still be the 77 of
  // playedGame, so this check only suits a Game that came from there.
  static void expectNewGame(const Game& g) {
    EXPECT_EQ(g.continueGame, 0);
    EXPECT_EQ(g.pathCells[0], 0);
    EXPECT_EQ(g.treasure, 0);
    EXPECT_EQ(g.turns, 0);
    EXPECT_EQ(g.hasIskarn, 0);
    EXPECT_EQ(g.stones, 0);
    EXPECT_EQ(g.hasHelm, 0);
    EXPECT_EQ(g.rating, 0);
    EXPECT_EQ(g.randomSeed, 77);  // the seed carries over
  }
  std::string row(int n) const { return console::testing::rowText(n); }

  const std::string living_ =
      recordLine("BRAND", "WARRIOR", 3, 120, 350, 25, 31, 24, 0, 2, 1, " ", 113, 4, 1234);
  // Stamina 0 and a cause of death mark the dead; a living record has a single blank as its cause.
  const std::string dead_ =
      recordLine("GRIM", "WIZARD", 1, 50, 80, 9, 0, 7, 0, 5, 0, "WRAITH", 0, 1, 5);
  // Stamina is 113 and the cause blank, yet the treasure is 0. The name has 13 letters, which
  // makes the refusal message exactly 80 columns long.
  const std::string poor_ =
      recordLine("ABCDEFGHIJKLM", "THINKER", 1, 5, 0, 5, 24, 26, 0, 0, 0, " ", 113, 2, 6);
};

TEST_F(GameMenu, AnEmptyChronicleGoesStraightToANewCharacter) {
  writeChronicle("");
  keys("");
  Game g = playedGame();
  gameMenu(g);
  expectNewGame(g);
  EXPECT_EQ(g.inKey, "N");  // left as it was
  EXPECT_EQ(g.logCount, 0);
  EXPECT_EQ(dumps(), "");  // no key was waited for
}

// With no keys the menu ends at its first wait, leaving the choices on screen. Strings count from
// 0 and screen columns from 1, so substr(24) starts at column 25.
TEST_F(GameMenu, ShowsTheChoicesUnderTheChronicle) {
  writeChronicle(living_);
  keys("");
  Game g;
  EXPECT_EQ(endOf([&g] { gameMenu(g); }).kind, console::ProgramEnd::Kind::scriptEnded);
  EXPECT_EQ(row(9).substr(0, 16), " 1 BRAND-WARRIOR");
  EXPECT_EQ(row(19), std::string(24, ' ') + " A   Start a New Game" + std::string(35, ' '));
  EXPECT_EQ(row(21).substr(24, 36), " B   Continue One of the Above Games");
  EXPECT_EQ(row(23).substr(24, 12), " X   E X I T");
  EXPECT_EQ(row(25).substr(0, 30), "Enter your choice (A,B,X) ... ");
  const console::ScreenStore& s = console::screenStore();
  // Columns 25 to 27 hold the key letter with a blank on each side in reverse video (0x70), and
  // column 30 is the first letter of the green text (0x02).
  for (int r : {19, 21, 23}) {
    EXPECT_EQ(s.attrAt(r, 25), 0x70);
    EXPECT_EQ(s.attrAt(r, 27), 0x70);
    EXPECT_EQ(s.attrAt(r, 30), 0x02);
  }
  EXPECT_EQ(s.attrAt(25, 1), 0x02);
  EXPECT_EQ(s.attrAt(25, 27), 0x0E);
}

TEST_F(GameMenu, TheChoices) {
  struct Case {
    const char* script;
    const char* inKey;
    int continueGame;
  };
  // playedGame starts with continueGame 1, so the 1 after X shows the menu left it alone, while A
  // has to clear it. After "b2" inKey holds the last key, the record number.
  const Case cases[] = {
      {"A", "A", 0},  {"a", "A", 0},
      {"x", "X", 1},  {"{F1}{Up}q7{Enter}X", "X", 1},  // others ignored; X keeps the game
      {"b2", "2", 1},                                  // a living record is loaded
  };
  for (const Case& c : cases) {
    writeChronicle(dead_ + living_);
    keys(c.script);
    Game g = playedGame();
    gameMenu(g);
    EXPECT_EQ(g.inKey, c.inKey) << c.script;
    EXPECT_EQ(g.continueGame, c.continueGame) << c.script;
    EXPECT_EQ(g.logCount, 2);
    if (g.inKey == std::string("A")) expectNewGame(g);
    EXPECT_EQ(chronicle(), dead_ + living_);  // choosing never changes the chronicle
  }
}

// The living record stands second, so loading the first by mistake would give GRIM. The seed
// becomes the record's 1234, unlike a new game, which keeps 77.
TEST_F(GameMenu, ContinuingLoadsTheRecord) {
  writeChronicle(dead_ + living_);
  keys("B2");
  Game g = playedGame();
  g.charName = "OLD";
  gameMenu(g);
  EXPECT_EQ(g.chosenGame, 2);
  EXPECT_EQ(g.continueGame, 1);
  EXPECT_EQ(g.pathCells[0], 0);  // the land is made anew
  EXPECT_EQ(g.charName, "BRAND");
  EXPECT_EQ(g.className, "WARRIOR");
  EXPECT_EQ(g.rating, 3);
  EXPECT_EQ(g.turns, 120);
  EXPECT_EQ(g.treasure, 350);
  EXPECT_EQ(g.experience, 25);
  EXPECT_EQ(g.combatStr, 31);
  EXPECT_EQ(g.psyPower, 24);
  EXPECT_EQ(g.hasIskarn, 0);
  EXPECT_EQ(g.stones, 2);
  EXPECT_EQ(g.hasHelm, 1);
  EXPECT_EQ(g.foeName, " ");
  EXPECT_EQ(g.stamina, 113);
  EXPECT_EQ(g.charType, 4);
  EXPECT_EQ(g.randomSeed, 1234);
  // The record line has no aptitudes; these two follow from its type key 4.
  EXPECT_EQ(g.psyAptitude, 1.0f);
  EXPECT_EQ(g.combatAptitude, 1.25f);
}

TEST_F(GameMenu, AptitudesComeFromTheTypeKey) {
  struct Case {
    int typeKey;
    float psy;
    float combat;
  };
  // Keys 0 and 7 belong to no type and give 1.0 for both aptitudes. The values are exact in
  // binary, so comparing with EXPECT_EQ is sound.
  const Case cases[] = {{1, 2.0f, 0.5f},  {2, 1.5f, 0.75f}, {3, 0.5f, 2.0f}, {4, 1.0f, 1.25f},
                        {5, 1.25f, 1.0f}, {0, 1.0f, 1.0f},  {7, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    writeChronicle(
        recordLine("P", "PEASANT", 1, 5, 10, 5, 20, 20, 0, 0, 0, " ", 113, c.typeKey, 1));
    keys("B1");
    Game g;
    gameMenu(g);
    EXPECT_EQ(g.charType, c.typeKey);
    EXPECT_EQ(g.psyAptitude, c.psy) << c.typeKey;
    EXPECT_EQ(g.combatAptitude, c.combat) << c.typeKey;
  }
}

TEST_F(GameMenu, ARecordBeyondTheLogAsksAgain) {
  writeChronicle(dead_ + living_ + dead_);
  // With three records, 7 is past the end and 0 and x are no record either; each is passed over
  // until 2 loads BRAND. The dump shows the screen after the 7.
  keys("B7{dump}0x2");
  Game g;
  gameMenu(g);
  EXPECT_EQ(g.chosenGame, 2);
  EXPECT_EQ(g.charName, "BRAND");
  // The prompt drawn again, the rows above it blanked with 79 blanks.
  const std::string& d = dumps();
  // The 22 characters of the prompt are followed by 20 blanks, which wipe out what stood behind
  // it.
  EXPECT_NE(d.find("Which game (1-9) ? ...                    "), std::string::npos);
  EXPECT_EQ(row(19), std::string(80, ' '));
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(row(25).substr(0, 42), "Which game (1-9) ? ...                    ");
  EXPECT_EQ(console::screenStore().attrAt(19, 1), 0x02);
}

TEST_F(GameMenu, ADeadOrPoorCharacterCannotBeContinued) {
  struct Case {
    const char* script;
    const char* sorry;  // the row 25 (and 24) text at the "Strike Any Key" wait
  };
  // F2 and the blank each end the "Strike Any Key" wait, so extended keys count there. The A after
  // them answers the choice that is drawn again.
  const Case cases[] = {
      {"B1{dump}{F2}A", "Sorry, but GRIM has passed from the Mortal Plane - choose another game."},
      {"B3{dump} A",
       "Sorry, but ABCDEFGHIJKLM has passed from the Mortal Plane - choose another "
       "game."},
  };
  for (const Case& c : cases) {
    writeChronicle(dead_ + living_ + poor_);
    keys(c.script);
    Game g = playedGame();
    gameMenu(g);
    EXPECT_EQ(g.inKey, "A") << c.script;
    // The seed is still 77 here, so a refused record must not leave its own seed (5 or 6) behind.
    expectNewGame(g);
    EXPECT_NE(dumps().find(c.sorry), std::string::npos) << dumps();
    EXPECT_NE(dumps().find("Strike Any Key When Ready to Continue ..."), std::string::npos);
    // Back at the choice: rows 19-25 cleared and the choices drawn again.
    EXPECT_EQ(row(20), std::string(80, ' '));
    EXPECT_EQ(row(19).substr(24, 21), " A   Start a New Game");
  }
}

// "Sorry, but " takes 11 columns and the rest 56, so a name of 13 letters fills the row (11 + 13 +
// 56 = 80) and one of 14 needs 81. The script stops at the key wait to keep the message on screen.
TEST_F(GameMenu, ALongNameScrollsTheScreen) {
  const std::string rest = " has passed from the Mortal Plane - choose another game.";
  struct Case {
    const char* name;
    std::string row24;
    std::string row25;
  };
  const Case cases[] = {
      // The message reaches column 80 of row 25.
      {"ABCDEFGHIJKLM", std::string(80, ' '), "Sorry, but ABCDEFGHIJKLM" + rest},
      // Its second half does not fit: the line ends first and it goes onto row 24.
      {"ABCDEFGHIJKLMN", rest + std::string(24, ' '),
       "Sorry, but ABCDEFGHIJKLMN" + std::string(55, ' ')},
  };
  for (const Case& c : cases) {
    writeChronicle(dead_ + living_ +
                   recordLine(c.name, "THINKER", 1, 5, 0, 5, 24, 26, 0, 0, 0, " ", 113, 2, 6));
    keys("B3");
    Game g;
    EXPECT_EQ(endOf([&g] { gameMenu(g); }).kind, console::ProgramEnd::Kind::scriptEnded);
    EXPECT_EQ(row(24), c.row24) << c.name;
    EXPECT_EQ(row(25), c.row25) << c.name;
    // Either way rows 1-24 moved up one row, once.
    EXPECT_EQ(row(2), "Of Those Who Went Before Ye ..." + std::string(49, ' ')) << c.name;
    EXPECT_EQ(row(20).substr(24, 41), "Strike Any Key When Ready to Continue ...") << c.name;
  }
}

// 99999 is above 32767, the most a 16-bit integer holds. Stamina is item 13 when the name counts
// as item 1, and the report must give both the record and the item.
TEST_F(GameMenu, ANumberNoFigureCanHoldIsReportedWithItsRecord) {
  writeChronicle(living_ +
                 recordLine("HUGE", "WARRIOR", 3, 120, 350, 25, 31, 24, 0, 0, 0, " ", 99999, 4, 1));
  keys("B2");
  Game g;
  const console::ProgramEnd end = endOf([&g] { gameMenu(g); });
  EXPECT_EQ(end.text, "Overflow");
  EXPECT_NE(end.where.find("record 2 of A:ISKARN90.LOG, item 13"), std::string::npos) << end.where;
}

// The first call on a fresh Game turns the sound on, and each further call flips it.
TEST_F(GameMenu, TheSoundSwitch) {
  Game g;
  for (int expected : {1, 0, 1}) {
    toggleSound(g);
    EXPECT_EQ(g.soundOn, expected);
  }
}

}  // namespace
}  // namespace game
