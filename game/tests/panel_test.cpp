#include "game/panel.h"

#include <gtest/gtest.h>

#include "game/tests/game_fixture.h"

namespace game {
namespace {

using testing::attrAt;
using testing::cells;
using testing::newCharacter;

TEST(TypeLimits, EveryTypeGetsItsTable) {
  struct Case {
    int typeKey;
    const char* className;
    int combat, psy, stamina;
  };
  const Case cases[] = {
      {1, "WIZARD", 66, 777, 100},  {2, "THINKER", 72, 241, 113}, {3, "BARBARIAN", 77, 89, 125},
      {4, "WARRIOR", 75, 117, 113}, {5, "DRUID", 74, 157, 113},   {0, "PEASANT", 75, 117, 113},
      {7, "PEASANT", 75, 117, 113},
  };
  for (const Case& c : cases) {
    const CharacterType& type = characterType(c.typeKey);
    EXPECT_STREQ(type.className, c.className);
    const Limits limits = typeLimits(type.psyAptitude);
    EXPECT_EQ(limits.combatStr, c.combat) << c.className;
    EXPECT_EQ(limits.psyPowerMax, c.psy) << c.className;
    EXPECT_EQ(limits.stamina, c.stamina) << c.className;
    EXPECT_EQ(staminaLimit(type.psyAptitude), c.stamina) << c.className;
  }
}

TEST(StatusPanel, AppliesTheLimitsToTheVariablesAndTheFloor) {
  struct Case {
    int typeKey;
    int combatIn, psyIn, staminaIn;
    int combatOut, psyOut, staminaOut;
  };
  const Case cases[] = {
      {1, 70, 0, 150, 66, 7, 100},    // WIZARD: all three cut, psy raised to the floor
      {3, 77, 89, 125, 77, 89, 125},  // BARBARIAN at its limits keeps them
      {3, 78, 90, 126, 77, 89, 125},  // one above is cut
      {2, -5, 300, -3, -5, 241, -3},  // no floor for strength or stamina
      {4, 20, 7, 113, 20, 7, 113},    // WARRIOR at the floor and the stamina limit
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console("");
    Game g = newCharacter(c.typeKey);
    g.combatStr = static_cast<int16_t>(c.combatIn);
    g.psyPower = static_cast<int16_t>(c.psyIn);
    g.stamina = static_cast<int16_t>(c.staminaIn);
    drawStatusPanel(g);
    EXPECT_EQ(g.combatStr, c.combatOut) << c.typeKey;
    EXPECT_EQ(g.psyPower, c.psyOut) << c.typeKey;
    EXPECT_EQ(g.stamina, c.staminaOut) << c.typeKey;
  }
}

TEST(StatusPanel, DrawsEveryFigureInItsPlaceAndColour) {
  console::testing::ScriptedConsole console("");
  Game g = newCharacter(4);
  g.treasure = 250;
  g.turns = 31;
  g.experience = 12.5f;
  drawStatusPanel(g);
  EXPECT_EQ(cells(20, 1, 48), "   BRAND the WARRIOR       COMBAT STR  = 26     ");
  EXPECT_EQ(cells(21, 1, 48), "   TREASURE   = 250        PSY POWER   = 24     ");
  EXPECT_EQ(cells(22, 1, 66), "   EXPERIENCE = 12.5       STAMINA     = 113     TURNS = 31       ");
  EXPECT_EQ(attrAt(20, 4), 14);   // the name
  EXPECT_EQ(attrAt(20, 9), 2);    // " the "
  EXPECT_EQ(attrAt(22, 41), 14);  // the stamina figure
  EXPECT_EQ(attrAt(22, 28), 2);
  EXPECT_EQ(cells(20, 50, 30), std::string(30, ' '));  // no foe block out of combat

  g.inCombat = 1;
  g.foeName = "ORC";
  g.foeCombatStr = 14;
  g.foePsyPower = 0;
  drawStatusPanel(g);
  EXPECT_EQ(cells(20, 50, 18), "ORC               ");
  EXPECT_EQ(cells(21, 50, 29), "COMBAT STR = 14 PSY POWER = 0");
  EXPECT_EQ(attrAt(21, 50), 14);
  EXPECT_EQ(attrAt(20, 50), 14);
}

TEST(StatusPanel, ALongNameRunsUnderTheStrengthLabel) {
  console::testing::ScriptedConsole console("");
  Game g = newCharacter(3, "ABCDEFGHIJKLMN");
  drawStatusPanel(g);
  EXPECT_EQ(cells(20, 1, 44), "   ABCDEFGHIJKLMN the BARBACOMBAT STR  = 28 ");
}

TEST(Rating, Formula) {
  struct Case {
    float treasure, experience;
    int turns;
    int rating;
  };
  const Case cases[] = {
      {0, 5, 0, 1},            // a new character: 0.075 * sqrt(5) + ln 5 = 1.78
      {1000, 100, 10, 2},      // 1.837 + ln(100 / 11^1.8) = 2.13
      {100000, 1000, 99, 15},  // 16.94 + ln(1000 / 100^1.8) = 15.56
      {1e6f, 5000, 0, 28},     // far above the scale: 28
      {0, 5, 1000, 0},         // far below: 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ratingValue(c.treasure, c.experience, static_cast<int16_t>(c.turns)), c.rating)
        << c.treasure << " " << c.experience << " " << c.turns;
  }
}

TEST(Rating, TheECommandCostsNeitherStaminaNorATurn) {
  console::testing::ScriptedConsole console("");
  Game g = newCharacter(4);
  g.stamina = 113;
  g.inKey = "e";
  showRating(g);
  EXPECT_EQ(g.rating, 1);
  EXPECT_EQ(g.stamina, 103);  // nextTurn gives the 10 back
  EXPECT_EQ(g.inKey, "");
  EXPECT_EQ(g.turns, 0);
  EXPECT_EQ(cells(24, 1, 80), std::string(80, ' '));  // the message lines are wiped
  // Three seconds, then five: between six and eight on the whole-second clock.
  EXPECT_GE(console.elapsedSeconds(), 6.0);
  EXPECT_LE(console.elapsedSeconds(), 8.0);

  g.inKey = "N";  // from the castle: the caller keeps the stamina it had
  showRating(g);
  EXPECT_EQ(g.stamina, 103);
  EXPECT_EQ(g.inKey, "N");
}

TEST(PauseAndRefresh, ModesAndDurations) {
  struct Case {
    const char* mode;
    int secs;
    bool messagesStay, panelDrawn;
  };
  const Case cases[] = {
      {"D", 3, true, false},
      {"W", 2, false, false},
      {"", 5, false, true},
      {"", 0, false, true},
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console("");
    console::setClock("00:00:01");
    Game g = newCharacter(1);
    console::setCursor(24, 4);
    console::printText("A message");
    g.pauseSecs = static_cast<int16_t>(c.secs);
    g.pauseMode = c.mode;
    pauseAndRefresh(g);
    EXPECT_EQ(g.pauseMode, "") << c.mode;
    EXPECT_EQ(cells(24, 4, 9) == "A message", c.messagesStay) << c.mode;
    EXPECT_EQ(cells(20, 4, 5) == "BRAND", c.panelDrawn) << c.mode;
    EXPECT_EQ(g.stamina == 100, c.panelDrawn) << c.mode;  // the limits come with the panel
    if (!c.messagesStay) {
      EXPECT_EQ(attrAt(25, 1), 7) << c.mode;
    }
    // A pause of N whole seconds lasts between N - 1 and N seconds.
    EXPECT_LE(console.elapsedSeconds(), c.secs) << c.mode;
    EXPECT_GE(console.elapsedSeconds(), c.secs > 0 ? c.secs - 1 : 0) << c.mode;
  }
}

TEST(PauseAndRefresh, APauseAcrossMidnightEnds) {
  console::testing::ScriptedConsole console("");
  console::setClock("23:59:58");
  Game g = newCharacter(1);
  g.pauseSecs = 5;
  g.pauseMode = "W";
  pauseAndRefresh(g);
  EXPECT_LE(console.elapsedSeconds(), 5.0);
  EXPECT_EQ(g.pauseMode, "");
}

}  // namespace
}  // namespace game
