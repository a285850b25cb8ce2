/*
 * Checks what gold, places of power and treasure finds do to the hero and to the screen. A test
 * installs a scripted console, makes a character, sets the fields the event depends on, calls the
 * event and compares the Game fields and screen cells with the expected ones. The console has to
 * come first, because the events, and the set-up shared by the treasure tests, write to the
 * screen. Random results are judged by repetition: extremes for gold, shares for finds, where the
 * console's clock separates two outcomes that leave the same Game state.
 */
#include "game/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/tests/game_fixture.h"

namespace game {
namespace {

using testing::attrAt;
using testing::cells;
using testing::charAt;
using testing::newCharacter;

TEST(Gold, AHoardIsOneToTwentyPiecesPerLevel) {
  for (int level : {1, 3, 7}) {
    console::testing::ScriptedConsole console("");
    Game g = newCharacter(4);
    g.level = static_cast<int16_t>(level);
    // If the amounts are equally likely, level 7 has 140 of them and 6000 hoards hit either end
    // about 43 times, so both limits are met. A lowest hoard of 1 at level 7 also shows that the
    // level widens the range and does not multiply a finished roll.
    int low = 1000, high = 0;
    for (int k = 0; k < 6000; ++k) {
      // Treasure is a float and piles up over the loop. At most 6000 hoards of 140 make 840000,
      // well inside the range where a float holds whole numbers exactly, so the difference is
      // exact.
      const float before = g.treasure;
      findGold(g);
      const int amount = static_cast<int>(g.treasure - before);
      EXPECT_EQ(static_cast<float>(amount), g.treasure - before);
      low = std::min(low, amount);
      high = std::max(high, amount);
    }
    EXPECT_EQ(low, 1) << level;
    EXPECT_EQ(high, 20 * level) << level;
  }
}

TEST(Gold, TheMessage) {
  console::testing::ScriptedConsole console("");
  Game g = newCharacter(4);
  g.level = 1;
  findGold(g);
  // Taken as the hoard itself, which relies on a new character owning no treasure.
  const int amount = static_cast<int>(g.treasure);
  const std::string number = " " + std::to_string(amount) + " ";
  // The number brings its own blank on either side, so two blanks stand between "GOLD!" and the
  // digits.
  const std::string message = "   A hoard of GOLD! " + number + "pieces!";
  EXPECT_EQ(cells(24, 1, static_cast<int>(message.size())), message);
  EXPECT_EQ(attrAt(24, 4), 2);
  EXPECT_EQ(attrAt(24, 14), 0x8E);  // " GOLD! " blinks in yellow
  EXPECT_EQ(attrAt(24, 20), 0x8E);
  EXPECT_EQ(attrAt(24, 21), 2);
}

TEST(PowerGain, AuraAndAncientPowerGiveTheSame) {
  struct Case {
    int typeKey, level;
    int psy, combat;
  };
  // The figures inside INT agree with an aptitude multiplied by the level: the DRUID's 1.25 at
  // level 7 gives 8.75, which is cut to 8 and makes a gain of 10. The fraction is dropped after
  // the multiplication, not before.
  const Case cases[] = {
      {1, 1, 4, 1},   // WIZARD: 2 + INT(2.0), 1 + INT(0.5)
      {3, 3, 3, 7},   // BARBARIAN: 2 + INT(1.5), 1 + INT(6.0)
      {5, 7, 10, 8},  // DRUID: 2 + INT(8.75), 1 + INT(7.0)
      {2, 2, 5, 2},   // THINKER: 2 + INT(3.0), 1 + INT(1.5)
  };
  for (const Case& c : cases) {
    for (bool aura : {true, false}) {
      console::testing::ScriptedConsole console("");
      Game g = newCharacter(c.typeKey);
      g.level = static_cast<int16_t>(c.level);
      const int psy = g.psyPower, combat = g.combatStr, stamina = g.stamina;
      if (aura) {
        feelAura(g);
        EXPECT_EQ(cells(24, 4, 50), "You feel the aura of the deep MAGIC all around you");
      } else {
        ancientPower(g);
        EXPECT_EQ(cells(24, 4, 29), "A place of ancient power ... ");
      }
      EXPECT_EQ(g.psyPower, psy + c.psy) << c.typeKey;
      EXPECT_EQ(g.combatStr, combat + c.combat) << c.typeKey;
      EXPECT_EQ(g.stamina, stamina + 25) << c.typeKey;  // limits come only with the panel
    }
  }
}

// A place of power beside the hero at (10, 40).
Game besideAFind(int region, int level) {
  Game g = newCharacter(4);
  console::clearScreen();
  g.region = static_cast<int16_t>(region);
  g.level = static_cast<int16_t>(level);
  g.playerPos = static_cast<int16_t>(cellOffset(10, 40));
  // A screen cell takes two places, the character and then its colour, which is why the colours
  // below are written at the position + 1.
  g.nextPos = static_cast<int16_t>(cellOffset(10, 41));
  console::writeCell(g.playerPos, glyph::kPlayer);
  console::writeCell(g.playerPos + 1, 0x3C);
  console::writeCell(g.nextPos, glyph::kPlaceOfPower);
  console::writeCell(g.nextPos + 1, 14);
  // Anything but a blank, so that the test can tell a blank left behind from the old ground put
  // back.
  g.underChar = glyph::kPathUp;
  return g;
}

TEST(Find, MovesOntoTheFindAndLeavesABlank) {
  console::testing::ScriptedConsole console("");
  Game g = besideAFind(4, 4);
  EXPECT_EQ(findTreasure(g), Next::NextTurn);
  EXPECT_EQ(charAt(10, 40), 32);    // whatever lay under the hero is not put back
  EXPECT_EQ(attrAt(10, 40), 0x3C);  // and the colour stays
  EXPECT_EQ(charAt(10, 41), glyph::kPlayer);
  EXPECT_EQ(attrAt(10, 41), 11);
  EXPECT_EQ(g.playerPos, cellOffset(10, 41));
  EXPECT_EQ(g.underChar, 32);
  EXPECT_EQ(cells(24, 1, 80), std::string(80, ' '));
  // besideAFind cleared the whole screen, so this name can only come from a redraw during the
  // find.
  EXPECT_EQ(cells(20, 4, 5), "BRAND");  // the refresh redraws the panel
}

// The order is that of the columns in `share`; the last name is the number of outcomes and sizes
// the arrays.
enum Outcome { kQuestItem, kStoneFits, kWrongStone, kBauble, kPrecious, kOutcomes };

TEST(Find, ChancesByPlaceAndQuest) {
  struct Case {
    const char* place;
    int region, level, hasIskarn, stones, hasHelm, rating;
    double share[kOutcomes];  // per cent
  };
  // Precious stones keep their 43 percent everywhere. What a place or the quest's state rules out
  // falls to the bauble: the lair's helm takes 5 from 57 and leaves 52, and at rating 25 the
  // bauble has all 57 again.
  const Case cases[] = {
      {"castle with the ISKARN", 4, 5, 1, 2, 0, 0, {0, 15, 15, 27, 43}},
      {"castle floor 3, four stones", 4, 4, 1, 4, 0, 0, {0, 0, 0, 57, 43}},
      {"castle without the ISKARN", 4, 7, 0, 0, 0, 0, {0, 0, 0, 57, 43}},
      {"temple", 5, 6, 0, 0, 0, 0, {15, 0, 0, 42, 43}},
      {"temple, ISKARN found", 5, 6, 1, 0, 0, 0, {0, 0, 0, 57, 43}},
      {"lair, six stones", 6, 7, 1, 6, 0, 26, {5, 0, 0, 52, 43}},
      {"lair, rating 25", 6, 7, 1, 6, 0, 25, {0, 0, 0, 57, 43}},
      {"lair, helm held", 6, 7, 1, 6, 1, 28, {0, 0, 0, 57, 43}},
  };
  const int draws = 10000;
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console("");
    int counts[kOutcomes] = {};
    for (int k = 0; k < draws; ++k) {
      // A new Game for each draw, since a find changes the stones and quest items that the chances
      // depend on.
      Game g = besideAFind(c.region, c.level);
      g.hasIskarn = static_cast<int16_t>(c.hasIskarn);
      g.stones = static_cast<int16_t>(c.stones);
      g.hasHelm = static_cast<int16_t>(c.hasHelm);
      g.rating = static_cast<int16_t>(c.rating);
      const double start = console.elapsedSeconds();
      findTreasure(g);
      const double seconds = console.elapsedSeconds() - start;
      const bool quest = g.hasIskarn != c.hasIskarn || g.hasHelm != c.hasHelm;
      // The reward counts the find's own change.
      const float reward = 100.0f * (g.stones + g.hasIskarn + g.hasHelm + g.level);
      // The order of the tests matters. Quest items and fitting stones also pay the reward, so
      // they must be recognised by their own change before the treasure is looked at. The reward
      // is never 0 here, because the level is at least 4, so a worthless find cannot pass for a
      // precious one.
      Outcome outcome;
      if (quest) {
        outcome = kQuestItem;
        EXPECT_EQ(g.treasure, reward) << c.place;
      } else if (g.stones == c.stones + 1) {
        outcome = kStoneFits;
        EXPECT_EQ(g.treasure, reward) << c.place;
      } else if (g.treasure == reward) {
        outcome = kPrecious;
      } else {
        EXPECT_EQ(g.treasure, 0) << c.place;
        // The stone's message is held four seconds longer than the bauble's.
        outcome = seconds > 4 ? kWrongStone : kBauble;
      }
      ++counts[outcome];
    }
    for (int o = 0; o < kOutcomes; ++o) {
      // One standard deviation of a 43 percent share is about 0.5 points over 10000 draws, so 1.6
      // allows a little more than three.
      EXPECT_NEAR(100.0 * counts[o] / draws, c.share[o], 1.6) << c.place << " outcome " << o;
    }
  }
}

TEST(Find, RewardsCountTheFindsOwnChange) {
  // Castle floor 3 with the ISKARN and two stones: a precious stone 700, the third stone 800.
  int precious = 0, fits = 0;
  console::testing::ScriptedConsole console("");
  for (int k = 0; k < 200; ++k) {
    Game g = besideAFind(4, 4);
    g.hasIskarn = 1;
    g.stones = 2;
    findTreasure(g);
    // With level 4 and the ISKARN, two stones give 100 * (2 + 1 + 4) = 700; the third stone is
    // counted before the reward is worked out and makes it 800.
    if (g.stones == 3) {
      EXPECT_EQ(g.treasure, 800);
      ++fits;
    } else if (g.treasure > 0) {
      EXPECT_EQ(g.treasure, 700);
      ++precious;
    }
  }
  // Without these two checks the test would pass even if neither kind of find had come up.
  EXPECT_GT(fits, 0);
  EXPECT_GT(precious, 0);
}

}  // namespace
}  // namespace game
