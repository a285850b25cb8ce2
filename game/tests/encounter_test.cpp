// The monster table, the foe's starting values and the monster draw of each region.
#include "game/encounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "console/console.h"
#include "console/core/screen_store.h"
#include "game/fight.h"
#include "game/tests/fight_harness.h"

namespace game {
namespace {

using testing::FightConsole;
using testing::heroInTheLand;
using testing::kLargestRnd;

// The first letter of a name is the monster's kind, matched against a region's monsterKinds, and
// the rest is the name the player sees. The order matters as well, because foeXpFor takes the
// index: ORC is entry 2. An entry moved or inserted here therefore changes what its neighbours are
// worth.
TEST(MonsterTable, StartUpReadsTheNineteenEntriesInOrder) {
  struct Entry {
    const char* name;
    int strength, psy;
  };
  const std::array<Entry, kMonsterCount> expected{{
      {"AWOLFEN", 9, 0},       {"AHOB-GOBLIN", 9, 0},      {"AORC", 9, 0},
      {"EFIRE-IMP", 7, 3},     {"GROCK-TROLL", 19, 0},     {"EHARPY", 10, 12},
      {"AOGRE", 23, 0},        {"BBARROW-WIGHT", 0, 25},   {"HCENTAUR", 18, 14},
      {"EFIRE-GIANT", 26, 20}, {"VTHUNDER-LIZARD", 50, 0}, {"CMINOTAUR", 35, 25},
      {"CWRAITH", 0, 30},      {"FWYVERN", 36, 12},        {"BDRAGON", 50, 20},
      {"CRING-WRAITH", 0, 45}, {"ABALROG", 50, 50},        {"LWATER-IMP", 15, 15},
      {"LKRAKEN", 50, 0},
  }};
  const Game g = heroInTheLand();
  for (int i = 0; i < kMonsterCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g.monsterName[i], expected[i].name);
    EXPECT_EQ(g.monsterStrength[i], expected[i].strength);
    EXPECT_EQ(g.monsterPsy[i], expected[i].psy);
  }
  EXPECT_EQ(g.dataPos, dataListSize());  // the table is the end of the data list
}

TEST(FoeValues, FollowTheFormulasAtTheEndsOfTheRoll) {
  struct Case {
    const char* what;
    int16_t value, expected;
  };
  const Case cases[] = {
      // An ORC met in the land by a hero of COMBAT STR 26: 7.8 + 9 / (1 + RND), floored.
      {"orc, RND 0", foeStrengthFor(9, 1, 26, 0.0f), 16},
      {"orc, RND 0.5", foeStrengthFor(9, 1, 26, 0.5f), 13},
      {"orc, largest RND", foeStrengthFor(9, 1, 26, kLargestRnd), 12},
      {"spirit on floor 6", foeStrengthFor(0, 7, 70, 0.0f), 0},
      {"dragon in the lair", foeStrengthFor(50, 7, 30, 0.0f), 82},  // 9 + 50 * 1.4758
      {"balrog psy, forest", foePsyFor(50, 3, 0.0f), 62},           // 50 * 1.2457
      {"wraith psy, castle floor 3", foePsyFor(30, 4, 0.5f), 26},   // 30 * 1.3195 / 1.5
      {"thunder-lizard psy", foePsyFor(0, 1, 0.0f), 0},
      {"wolfen xp, land", foeXpFor(0, 1), 1},
      {"orc xp, land", foeXpFor(2, 1), 3},
      {"balrog xp, land", foeXpFor(16, 1), 17},
      {"balrog xp, forest", foeXpFor(16, 3), 98},
      {"kraken xp, swamp", foeXpFor(18, 2), 57},
      {"dragon xp, lair", foeXpFor(14, 7), 337},  // 15 * 22.4987
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
}

// Monster chances in percent by name, as the regions' weights give them.
using Chances = std::map<std::string, double>;

// One place to draw in. On the castle floors the level is the floor plus one, and it changes the
// result with the same kinds: RING-WRAITH is absent at level 4 and present at level 5.
struct RegionCase {
  const char* what;
  const char* kinds;
  int16_t level;
  bool inWater;
  Chances chances;  // every monster not listed must never be met
};

Chances same(std::initializer_list<const char*> names, double percent, Chances more = {}) {
  for (const char* name : names) more[name] = percent;
  return more;
}

TEST(MonsterDraw, MeetsTheRegionsMonstersWithTheirChances) {
  // Within a row the chances keep fixed proportions: entries up to FIRE-GIANT weigh the most,
  // those from THUNDER-LIZARD to RING-WRAITH about 0.85 of that, and BALROG about a quarter. Only
  // the sum they are divided by changes with the region. The letter L in the swamp's and forest's
  // kinds counts only in water, where it excludes all other kinds.
  const RegionCase regions[] = {
      {"land", "VAEGH", 1, false,
       same({"WOLFEN", "HOB-GOBLIN", "ORC", "FIRE-IMP", "ROCK-TROLL", "HARPY", "OGRE", "CENTAUR",
             "FIRE-GIANT"},
            9.9, {{"THUNDER-LIZARD", 8.4}, {"BALROG", 2.5}})},
      {"swamp", "AFL", 2, false,
       same({"WOLFEN", "HOB-GOBLIN", "ORC", "OGRE"}, 19.6, {{"WYVERN", 16.7}, {"BALROG", 5.0}})},
      {"forest", "FAEHL", 3, false,
       same({"WOLFEN", "HOB-GOBLIN", "ORC", "FIRE-IMP", "HARPY", "OGRE", "CENTAUR", "FIRE-GIANT"},
            11.0, {{"WYVERN", 9.3}, {"BALROG", 2.8}})},
      {"castle floor 1", "CAGE", 2, false,
       same(
           {"WOLFEN", "HOB-GOBLIN", "ORC", "FIRE-IMP", "ROCK-TROLL", "HARPY", "OGRE", "FIRE-GIANT"},
           10.0, {{"MINOTAUR", 8.5}, {"WRAITH", 8.5}, {"BALROG", 2.6}})},
      {"castle floor 3", "CAGE", 4, false,
       same(
           {"WOLFEN", "HOB-GOBLIN", "ORC", "FIRE-IMP", "ROCK-TROLL", "HARPY", "OGRE", "FIRE-GIANT"},
           10.0, {{"MINOTAUR", 8.5}, {"WRAITH", 8.5}, {"BALROG", 2.6}})},
      {"castle floor 4", "CAGE", 5, false,
       same(
           {"WOLFEN", "HOB-GOBLIN", "ORC", "FIRE-IMP", "ROCK-TROLL", "HARPY", "OGRE", "FIRE-GIANT"},
           9.3, {{"MINOTAUR", 7.9}, {"WRAITH", 7.9}, {"RING-WRAITH", 7.9}, {"BALROG", 2.4}})},
      {"castle floor 6", "CAGE", 7, false,
       same(
           {"WOLFEN", "HOB-GOBLIN", "ORC", "FIRE-IMP", "ROCK-TROLL", "HARPY", "OGRE", "FIRE-GIANT"},
           9.3, {{"MINOTAUR", 7.9}, {"WRAITH", 7.9}, {"RING-WRAITH", 7.9}, {"BALROG", 2.4}})},
      {"temple", "CBE", 6, false,
       same({"FIRE-IMP", "HARPY", "BARROW-WIGHT", "FIRE-GIANT"}, 13.5,
            same({"MINOTAUR", "WRAITH", "DRAGON", "RING-WRAITH"}, 11.5))},
      {"lair", "CBE", 7, false,
       same({"FIRE-IMP", "HARPY", "BARROW-WIGHT", "FIRE-GIANT"}, 13.5,
            same({"MINOTAUR", "WRAITH", "DRAGON", "RING-WRAITH"}, 11.5))},
      {"swamp water", "AFL", 2, true, same({"WATER-IMP", "KRAKEN"}, 50.0)},
      {"forest water", "FAEHL", 3, true, same({"WATER-IMP", "KRAKEN"}, 50.0)},
  };
  constexpr int kDraws = 400000;
  FightConsole screen("");
  // Seeded once for all regions, so adding, removing or reordering a row shifts the rolls of the
  // rows after it.
  console::seedRandom(11);
  Game g = heroInTheLand();
  for (const RegionCase& region : regions) {
    SCOPED_TRACE(region.what);
    g.monsterKinds = region.kinds;
    g.level = region.level;
    std::map<std::string, int> met;
    // The kind letter is cut off, because the expected chances are listed by the visible name.
    for (int k = 0; k < kDraws; ++k) ++met[g.monsterName[drawMonster(g, region.inWater)].substr(1)];
    for (const auto& [name, count] : met) {
      const auto expected = region.chances.find(name);
      // A fatal check, since the lines below read through `expected`, which must not be the end of
      // the map.
      ASSERT_NE(expected, region.chances.end()) << name << " met " << count << " times";
      // The chances are given to a tenth of a percent; allow that and 4.5 standard deviations.
      const double p = expected->second / 100;
      // For 9.9 percent one standard deviation over 400000 draws is about 0.047 points, so the
      // result may be off by 0.06 + 0.21, about 0.27 points.
      const double tolerance = 0.06 + 4.5 * 100 * std::sqrt(p * (1 - p) / kDraws);
      EXPECT_NEAR(100.0 * count / kDraws, expected->second, tolerance) << name;
    }
    // The loop above visits only monsters that were met, so a listed monster that never turned up
    // is noticed here.
    EXPECT_EQ(met.size(), region.chances.size());
  }
}

TEST(EncounterSetUp, AnnouncesTheFoeAndGivesItsValues) {
  struct Case {
    const char* what;
    const char* kinds;
    int16_t level;
    int16_t under;
  };
  const Case cases[] = {
      {"land", "VAEGH", 1, glyph::kBlank},
      {"lair", "CBE", 7, glyph::kBlank},
      {"swamp water", "AFL", 2, glyph::kWater},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The seed picks both the monster and its rolls, so the expectations below must hold for
    // whichever entry comes up, not for a particular one.
    for (int seed = 1; seed <= 30; ++seed) {
      FightConsole screen("");
      console::seedRandom(seed);
      Game g = heroInTheLand();
      g.monsterKinds = c.kinds;
      g.level = c.level;
      // setUpEncounter takes no water flag: the character under the hero decides whether the draw
      // is made in water.
      g.underChar = c.under;
      const int i = setUpEncounter(g);
      const std::string& entry = g.monsterName[i];
      ASSERT_NE(std::string(c.kinds).find(entry[0]), std::string::npos) << entry;
      // Works in both directions: water must give an L monster, and dry ground must not, even in
      // the swamp.
      EXPECT_EQ(c.under == glyph::kWater, entry[0] == 'L') << entry;
      EXPECT_EQ(g.foeName, entry.substr(1));
      EXPECT_EQ(g.inCombat, 1);
      EXPECT_EQ(g.foeXp, foeXpFor(i, c.level));
      // A value is 0 exactly when its table entry is 0. Even the smallest entry survives the
      // largest roll: the FIRE-IMP's PSY of 3 at level 1 is nearly halved to 1.5 and floored to 1.
      EXPECT_EQ(g.foeCombatStr == 0, g.monsterStrength[i] == 0) << entry;
      EXPECT_EQ(g.foePsyPower == 0, g.monsterPsy[i] == 0) << entry;
      // Between the values of the largest and of a zero roll.
      EXPECT_GE(g.foeCombatStr, foeStrengthFor(g.monsterStrength[i], c.level, 26, kLargestRnd));
      EXPECT_LE(g.foeCombatStr, foeStrengthFor(g.monsterStrength[i], c.level, 26, 0.0f));
      EXPECT_GE(g.foePsyPower, foePsyFor(g.monsterPsy[i], c.level, kLargestRnd));
      EXPECT_LE(g.foePsyPower, foePsyFor(g.monsterPsy[i], c.level, 0.0f));
      const std::string sentence = "BEWARE ... thou hast encountered an evil " + g.foeName;
      // The sentence starts in column 4 and the rest of the row must be blank. With ORC it has 44
      // characters, so 3 + 44 + 33 fill the 80 columns.
      EXPECT_EQ(console::testing::rowText(24), "   " + sentence + blanks(77 - sentence.size()));
      for (int col = 4; col <= 79; ++col) EXPECT_EQ(console::screenStore().attrAt(24, col), 2);
    }
  }
}

TEST(EncounterSetUp, ClashDrawsItsPitchesOnlyWithSoundOn) {
  // The clash takes 35 random pitches before the draw; without sound the draw comes first.
  for (const int16_t soundOn : {0, 1}) {
    SCOPED_TRACE(soundOn);
    Game g = heroInTheLand();
    g.soundOn = soundOn;
    int met = 0;
    {
      FightConsole screen("");
      console::seedRandom(5);
      met = setUpEncounter(g);
    }
    FightConsole again("");  // the same start state: the same sequence follows seed 5
    console::seedRandom(5);
    // Skips the numbers the clash used: with sound the draw begins at the 36th number after the
    // seed, without it at the first. The two indices can differ if setUpEncounter takes one number
    // more or fewer before its draw.
    for (int k = 0; k < 35 * soundOn; ++k) console::random();
    EXPECT_EQ(met, drawMonster(g, false));
  }
}

TEST(Encounter, StartPausesFourSecondsThenTheFightBegins) {
  FightConsole screen("");
  console::seedRandom(3);
  Game g = heroInTheLand();
  // The script is empty, so the first request for a key ends the program. Reaching that end shows
  // that the encounter went on into the fight and asked for input.
  EXPECT_TRUE(testing::endsAtScriptEnd([&] { startEncounter(g); }));
  // The announcement was held until the pause ended and the panel showed the foe.
  EXPECT_TRUE(screen.shown(24, 4, "BEWARE ... thou hast encountered an evil " + g.foeName));
  // The time runs from the first wait that showed the text to the next change of row 24 or 25,
  // measured on the virtual clock, so the test itself does not wait.
  EXPECT_GT(screen.heldFor(24, 4, "BEWARE"), 3.0);
  EXPECT_LE(screen.heldFor(24, 4, "BEWARE"), 4.0);
  EXPECT_EQ(console::testing::rowText(20).substr(49, g.foeName.size()), g.foeName);
}

}  // namespace
}  // namespace game
