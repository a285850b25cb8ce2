/*
 * Walks a character over a small piece of screen and checks what each step costs, finds and draws.
 * A helper writes a cell, lets placePlayer put the hero on it, and the test then sets the
 * neighbouring cells and scripts the keys for readDirection, nextTurn or timedKeyWait. Screen
 * cells are the map itself, so what is written there decides the outcome of a step. Chance is held
 * down by fixed seeds, or by path cells, on which nothing is rolled. A script that runs out of
 * keys ends in a ProgramEnd exception, which some tests expect.
 */
#include "game/turn.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/core/program_end.h"
#include "game/io.h"
#include "game/tests/game_fixture.h"

namespace game {
namespace {

using testing::attrAt;
using testing::cells;
using testing::charAt;
using testing::newCharacter;

constexpr int kRow = 10, kCol = 40;

// A character standing at (10, 40) of a blank screen, shown there by placePlayer.
Game standing(int region, int under = 32, int underAttr = 2) {
  Game g = newCharacter(4);
  console::clearScreen();
  g.region = static_cast<int16_t>(region);
  g.level = 1;
  g.stamina = 100;
  g.nextPos = static_cast<int16_t>(cellOffset(kRow, kCol));
  // The ground must be written before placePlayer, which takes it into underChar and draws the
  // hero over it.
  console::writeCell(g.nextPos, under);
  console::writeCell(g.nextPos + 1, underAttr);
  placePlayer(g);
  return g;
}

void put(int row, int col, int code, int attribute = 2) {
  console::writeCell(cellOffset(row, col), code);
  console::writeCell(cellOffset(row, col) + 1, attribute);
}

// The first seed from 1 whose first draws satisfy `wanted`, found on a fresh console.
int seedWhere(const std::function<bool(float, float)>& wanted) {
  // There is no upper limit, so a condition that the first two draws can never meet would loop
  // forever. Each try opens its own console; the tests therefore ask for the seed first and then
  // open and seed the console they use.
  for (int seed = 1;; ++seed) {
    console::testing::ScriptedConsole probe("");
    console::seedRandom(seed);
    const float first = console::random();
    const float second = console::random();
    if (wanted(first, second)) return seed;
  }
}

TEST(Step, WhatTheDestinationHolds) {
  struct Case {
    int dest, region;
    Next next;
    int turns;
    bool moved;
  };
  const Case cases[] = {
      {glyph::kPathDown, 1, Next::ReadDirection, 1, true},
      {glyph::kPathUp, 1, Next::ReadDirection, 1, true},
      {glyph::kFullBlock, 1, Next::ReadDirection, 0, false},  // walls do not count the turn
      {glyph::kTree, 3, Next::ReadDirection, 0, false},
      {glyph::kFullBlock, 4, Next::ReadDirection, 0, false},
      {glyph::kUpperHalf, 4, Next::ReadDirection, 1, false},  // castle walls do
      {glyph::kLowerHalf, 5, Next::ReadDirection, 1, false},
      {glyph::kUpperHalf, 6, Next::ReadDirection, 1, false},
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console("M");
    Game g = standing(c.region);
    put(kRow, kCol + 1, c.dest);
    // Stale text that a refused step must replace with the prompt.
    printAt(24, 4, "old message");
    EXPECT_EQ(readDirection(g), c.next) << c.dest;
    EXPECT_EQ(g.turns, c.turns) << c.dest;
    // Neither a step along the path nor a refusal costs stamina or gives any.
    EXPECT_EQ(g.stamina, 100) << c.dest;
    const int at = c.moved ? kCol + 1 : kCol;
    EXPECT_EQ(g.playerPos, cellOffset(kRow, at)) << c.dest;
    EXPECT_EQ(charAt(kRow, at), glyph::kPlayer) << c.dest;
    EXPECT_EQ(attrAt(kRow, at), 11) << c.dest;
    if (c.moved) {
      EXPECT_EQ(g.underChar, c.dest);
      EXPECT_EQ(charAt(kRow, kCol), 32);   // the cell left gets its character back
      EXPECT_EQ(cells(22, 57, 3), " 1 ");  // TURNS updated in place on the path
    } else {
      EXPECT_EQ(charAt(kRow, kCol + 1), c.dest);
      EXPECT_EQ(cells(24, 4, 31), "Your move ... which direction ?") << c.dest;
    }
  }
}

TEST(Step, EveryDirectionKey) {
  struct Case {
    const char* key;
    int dRow, dCol;
  };
  // A special key arrives as a zero byte and a letter, Up for instance as "\0H", and the capital
  // letter alone is accepted for the same direction.
  const Case cases[] = {
      {"G", -1, -1}, {"{Home}", -1, -1}, {"H", -1, 0}, {"{Up}", -1, 0},
      {"I", -1, 1},  {"{PgUp}", -1, 1},  {"K", 0, -1}, {"{Left}", 0, -1},
      {"M", 0, 1},   {"{Right}", 0, 1},  {"O", 1, -1}, {"{End}", 1, -1},
      {"P", 1, 0},   {"{Down}", 1, 0},   {"Q", 1, 1},  {"{PgDn}", 1, 1},
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console(c.key);
    Game g = standing(1);
    // Path on all eight sides means that no direction can start an encounter or a find, so the
    // position depends on the key alone.
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        if (dr != 0 || dc != 0) put(kRow + dr, kCol + dc, glyph::kPathUp);
      }
    }
    readDirection(g);
    EXPECT_EQ(g.playerPos, cellOffset(kRow + c.dRow, kCol + c.dCol)) << c.key;
  }
}

TEST(Step, IgnoredKeysCountNothing) {
  // Lower-case direction letters, digits, Enter, Tab, Backspace and F2 are passed over.
  console::testing::ScriptedConsole console("hm5{Enter}{Tab}{Backspace}{F2}{Ins}M");
  Game g = standing(1);
  put(kRow, kCol + 1, glyph::kPathDown);
  EXPECT_EQ(readDirection(g), Next::ReadDirection);
  EXPECT_EQ(g.turns, 1);
  EXPECT_EQ(g.playerPos, cellOffset(kRow, kCol + 1));
}

TEST(Step, SoundSwitchAndRatingAndEsc) {
  {
    // The semicolon and F1 both work the switch: off to on, to off, to on.
    console::testing::ScriptedConsole console(";{F1};M");
    Game g = standing(1);
    put(kRow, kCol + 1, glyph::kPathDown);
    readDirection(g);
    EXPECT_EQ(g.soundOn, 1);  // three switches
    EXPECT_EQ(g.turns, 1);
  }
  {
    console::testing::ScriptedConsole console("E");
    Game g = standing(1);
    EXPECT_EQ(readDirection(g), Next::NextTurn);
    // Ten less than before; the caller goes on to nextTurn, which gives them back, so the rating
    // is free.
    EXPECT_EQ(g.stamina, 90);
    EXPECT_EQ(g.rating, 1);
    EXPECT_EQ(g.turns, 0);
  }
  {
    console::testing::ScriptedConsole console("{Esc}");
    Game g = standing(1);
    EXPECT_THROW(readDirection(g), console::ProgramEnd);
  }
}

TEST(Step, WithSoundOnEveryKeyPastTheSwitchClicks) {
  // A click draws one random number: the draws taken show which keys clicked.
  struct Case {
    const char* keys;
    int soundOn;
    int clicks;
  };
  // In the first case 5, F2 and M click, which makes three. In the second the sound goes off and
  // on again before M, the only key that clicks.
  const Case cases[] = {
      {"5{Enter}{F2}M", 1, 3},  // ignored keys click, Enter does not
      {";;M", 1, 1},            // the switch itself does not
      {"5{F2}M", 0, 0},
      {"{Esc}", 1, 1},  // Esc clicks before it leaves
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console(c.keys);
    console::seedRandom(7);
    Game g = standing(1);
    g.soundOn = static_cast<int16_t>(c.soundOn);
    put(kRow, kCol + 1, glyph::kPathDown);  // no roll on the path
    try {
      readDirection(g);
    } catch (const console::ProgramEnd&) {
      EXPECT_EQ(std::string(c.keys), "{Esc}");
    }
    // The next draw tells how far the generator has moved. It must equal the draw that follows
    // exactly c.clicks draws from the same seed.
    const float next = console::random();
    console::testing::ScriptedConsole fresh("");
    console::seedRandom(7);
    for (int k = 0; k < c.clicks; ++k) console::random();
    EXPECT_EQ(next, console::random()) << c.keys;
  }
}

TEST(Step, OffTheScreenIsRefusedLikeAWall) {
  struct Case {
    int row, col;
    const char* key;
  };
  // In memory, column 80 is followed directly by column 1 of the next row, so an offset inside the
  // screen is not enough: the column has to be checked as well.
  const Case cases[] = {
      {1, 40, "H"},  {1, 1, "G"},   {25, 40, "P"}, {25, 80, "M"}, {25, 79, "Q"},
      {10, 80, "M"}, {10, 80, "I"}, {10, 80, "Q"},  // past column 80, not onto the next row
      {10, 1, "K"},  {10, 1, "G"},  {10, 1, "O"},   // past column 1, not onto the row above
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console(c.key);
    Game g = newCharacter(4);
    console::clearScreen();
    g.region = 4;
    g.nextPos = static_cast<int16_t>(cellOffset(c.row, c.col));
    placePlayer(g);
    EXPECT_EQ(readDirection(g), Next::ReadDirection) << c.key;
    EXPECT_EQ(g.turns, 0) << c.key;
    EXPECT_EQ(g.playerPos, cellOffset(c.row, c.col)) << c.key;
  }
}

TEST(Step, WadingAndDrowning) {
  {
    console::testing::ScriptedConsole console("M");
    Game g = standing(2);
    // Exactly the price of wading, so the step brings stamina to 0. The hero drowns without
    // entering the water cell.
    g.stamina = 20;
    put(kRow, kCol + 1, glyph::kWater, 112);
    EXPECT_EQ(readDirection(g), Next::CharacterDeath);
    EXPECT_EQ(g.foeName, "DROWNING");
    EXPECT_EQ(g.stamina, 0);
    EXPECT_EQ(g.playerPos, cellOffset(kRow, kCol));
  }
  // Stepping into the water and out again, with a roll of nothing each time.
  const int seed = seedWhere([](float a, float) { return a >= 0.25f && a <= 0.75f; });
  console::testing::ScriptedConsole console("M");
  console::seedRandom(seed);
  Game g = standing(2, glyph::kSwampCover, 14);
  put(kRow, kCol + 1, glyph::kWater, 112);
  EXPECT_EQ(readDirection(g), Next::ReadDirection);
  // The water takes 20 and the fruitless search gives 10.
  EXPECT_EQ(g.stamina, 100 - 20 + 10);
  EXPECT_EQ(charAt(kRow, kCol + 1), glyph::kPlayer);
  EXPECT_EQ(attrAt(kRow, kCol + 1), 112);  // drawn in the water's colours
  EXPECT_EQ(charAt(kRow, kCol), glyph::kSwampCover);
  EXPECT_EQ(attrAt(kRow, kCol), 2);  // walked cells turn green
  EXPECT_EQ(cells(24, 4, 58), "Nothing of value, but search on, brave BRAND.   Which way?");
  EXPECT_EQ(cells(22, 41, 4), " 80 ");  // the panel shows the stamina before the search's 10
}

TEST(Step, TheRollOffThePath) {
  int encounters = 0, nothing = 0, circle = 0, gold = 0, power = 0;
  // One step for each seed from 1 to 4000, so the counts are the same on every run.
  const int draws = 4000;
  for (int seed = 1; seed <= draws; ++seed) {
    console::testing::ScriptedConsole console("M");
    console::seedRandom(seed);
    Game g = standing(1);
    const int combat = g.combatStr, psy = g.psyPower;
    try {
      const Next next = readDirection(g);
      // A foe's name marks an encounter that came back from the fight; one still waiting for keys
      // ends in the catch block below. Both have to be counted, or the shares would not add up.
      if (!g.foeName.empty()) {
        ++encounters;
      } else if (next == Next::ReadDirection) {
        ++nothing;
        EXPECT_EQ(g.stamina, 110);
      } else {
        ASSERT_EQ(next, Next::NextTurn);
        // At level 1 the circle moves one point from PSY POWER to COMBAT STR and takes 20 stamina.
        // The three signs together set it apart from gold and power, which share the same return
        // value.
        if (g.combatStr == combat + 1 && g.psyPower == psy - 1 && g.stamina == 80) {
          ++circle;
        } else if (g.treasure > 0) {
          ++gold;
          EXPECT_LE(g.treasure, 20);
        } else {
          ++power;
          EXPECT_EQ(g.psyPower, psy + 3);  // a WARRIOR on level 1
          EXPECT_EQ(g.combatStr, combat + 2);
          EXPECT_EQ(g.stamina, 113);  // 125 cut by the refresh
        }
        EXPECT_EQ(cells(24, 1, 80), std::string(80, ' '));
      }
    } catch (const console::ProgramEnd& end) {
      // The fight waits for keys the script does not have.
      EXPECT_EQ(end.kind, console::ProgramEnd::Kind::scriptEnded);
      ++encounters;
    }
  }
  EXPECT_EQ(encounters + nothing + circle + gold + power, draws);
  // A quarter of the steps meet a foe and half find nothing. The last quarter splits into sixths:
  // one for the circle, two for gold and three for power, hence 1/24, 1/12 and 1/8 of the whole.
  EXPECT_NEAR(encounters, draws / 4, 130);
  EXPECT_NEAR(nothing, draws / 2, 150);
  EXPECT_NEAR(circle, draws / 24, 60);
  EXPECT_NEAR(gold, draws / 12, 80);
  EXPECT_NEAR(power, draws / 8, 100);
}

TEST(Step, TheCircleOfEvilByLevel) {
  // The first draw leads to the finds and the second, in the lowest sixth, picks the circle among
  // them.
  const int seed = seedWhere([](float a, float b) { return a > 0.75f && b < 1.0f / 6; });
  struct Case {
    int level, x, stamina;
    Next next;
  };
  // The points moved are half the level rounded up: level 3 gives 2, level 6 gives 3, level 7
  // gives 4. The last case has just the 20 stamina that the circle costs and dies, though the two
  // other changes are still made.
  const Case cases[] = {
      {1, 1, 100, Next::NextTurn}, {2, 1, 100, Next::NextTurn}, {3, 2, 100, Next::NextTurn},
      {6, 3, 100, Next::NextTurn}, {7, 4, 100, Next::NextTurn}, {1, 1, 20, Next::CharacterDeath},
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console("M");
    console::seedRandom(seed);
    Game g = standing(1);
    g.level = static_cast<int16_t>(c.level);
    g.stamina = static_cast<int16_t>(c.stamina);
    g.combatStr = 30;
    g.psyPower = 30;
    EXPECT_EQ(readDirection(g), c.next) << c.level;
    EXPECT_EQ(g.combatStr, 30 + c.x) << c.level;
    if (c.next == Next::CharacterDeath) {
      EXPECT_EQ(g.foeName, "EOGHAN");
      EXPECT_EQ(g.stamina, 0);
      EXPECT_EQ(g.psyPower, 30 - c.x);
    } else {
      EXPECT_EQ(g.psyPower, 30 - c.x) << c.level;
      EXPECT_EQ(g.stamina, c.stamina - 20);
    }
  }
}

TEST(NextTurn, GivesTenStaminaAndPromptsByTheGround) {
  struct Case {
    int under;
    const char* prompt;
  };
  // Level ground and path differ only in the prompt. The 110 stamina stays below the WARRIOR's
  // limit of 113, so the gain shows in full.
  const Case cases[] = {{32, "Your move ... which direction ?"},
                        {glyph::kPathUp, "Safe on the path ... which way ?"}};
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console("{dump}");
    Game g = standing(1, c.under);
    EXPECT_THROW(nextTurn(g), console::ProgramEnd);  // the script ends at the key wait
    EXPECT_EQ(g.stamina, 110);
    EXPECT_NE(console.dumps().find(c.prompt), std::string::npos);
  }
}

TEST(TimedKeyWait, KeysAndTime) {
  struct Case {
    const char* script;
    std::string key;
    int timedOut, soundOn;
    double minSecs, maxSecs;
  };
  // Enter and Up end the wait at once yet count as timed out, although the key is still stored. In
  // the last case S comes after 7 seconds, which is in time only because F1 at 3 seconds began a
  // new five.
  const Case cases[] = {
      {"x", "X", 0, 0, 0, 0.1},
      {";", ";", 0, 0, 0, 0.1},  // an ordinary key here
      {"{Enter}", "\r", 1, 0, 0, 0.1},
      {"{Up}", std::string("\0H", 2), 1, 0, 0, 0.1},
      {"{wait 10}x", "", 1, 0, 4, 5},
      {"{wait 3}{F1}{wait 4}s", "S", 0, 1, 7, 7.1},  // F1 starts the five seconds again
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console(c.script);
    console::setClock("00:00:01");
    Game g = newCharacter(4);
    printAt(24, 4, "Strike!");
    timedKeyWait(g);
    EXPECT_EQ(g.timedOut, c.timedOut) << c.script;
    EXPECT_EQ(g.soundOn, c.soundOn) << c.script;
    EXPECT_EQ(g.pauseSecs, 5);
    EXPECT_EQ(g.inKey, c.key) << c.script;
    EXPECT_GE(console.elapsedSeconds(), c.minSecs) << c.script;
    EXPECT_LE(console.elapsedSeconds(), c.maxSecs) << c.script;
    EXPECT_EQ(cells(24, 1, 80), std::string(80, ' ')) << c.script;
  }
}

TEST(TimedKeyWait, EscLeavesAndMidnightEndsTheWait) {
  {
    console::testing::ScriptedConsole console("{Esc}");
    Game g = newCharacter(4);
    EXPECT_THROW(timedKeyWait(g), console::ProgramEnd);
  }
  console::testing::ScriptedConsole console("{wait 30}");
  // Five seconds from here pass midnight, where the clock falls back to zero. A wait that merely
  // compared times would run on for the 30 seconds of the script.
  console::setClock("23:59:58");
  Game g = newCharacter(4);
  timedKeyWait(g);
  EXPECT_EQ(g.timedOut, 1);
  EXPECT_LE(console.elapsedSeconds(), 5.0);
}

}  // namespace
}  // namespace game
