// The foe's turn: the choice of blow or lightning, the blow table, armour and wounds, the bolt's
// cost, miss and shield, exhaustion, and the hero's death.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "console/console.h"
#include "game/fight.h"
#include "game/tests/fight_harness.h"

namespace game {
namespace {

using testing::FightConsole;
using testing::heroInTheLand;
using testing::kLargestRnd;
using testing::onScreen;

// The fight skill is worked out from the hero's experience of 5: 13.049014 * ln 5 is about 21.0,
// the 21 that appears in the damage sums below. Since foeTurn is called directly, the foe's values
// and inCombat, normally set by the encounter, have to be filled in here.
Game heroFacing(int16_t foeCombatStr, int16_t foePsyPower) {
  Game g = heroInTheLand();
  g.foeName = "MINOTAUR";
  g.foeCombatStr = foeCombatStr;
  g.foePsyPower = foePsyPower;
  g.foeXp = 12;
  g.inCombat = 1;
  g.fightSkill = 13.049014f * std::log(5.0f);
  return g;
}

TEST(FoeTurn, ChoosesLightningByBodyAndMind) {
  struct Case {
    int16_t foeCombatStr, foePsyPower;
    double lightningPercent;
  };
  // Two conditions must hold for a foe that has a body: its PSY POWER exceeds its COMBAT STR, and
  // it is above 6. The last two rows stand on either side of that second limit.
  const Case cases[] = {
      {0, 30, 100},  // a spirit
      {10, 20, 50},  // stronger in mind: half the time
      {10, 10, 0},   // not stronger
      {3, 6, 0},     // PSY POWER 6 is too weak
      {3, 7, 50},
  };
  constexpr int kTurns = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.foeCombatStr) + "/" + std::to_string(c.foePsyPower));
    FightConsole screen("");
    console::seedRandom(4);
    int bolts = 0;
    for (int k = 0; k < kTurns; ++k) {
      // Rebuilt for each turn, because an attack spends the foe's strength or PSY and would shift
      // the comparison the choice is made by.
      Game g = heroFacing(c.foeCombatStr, c.foePsyPower);
      g.stamina = 30000;
      // Bands stay recorded until they are forgotten, so without this a bolt from an earlier turn
      // would be counted again.
      screen.forget();
      foeTurn(g);
      EXPECT_TRUE(screen.shown(24, 4, "The creature attacks ..."));
      bolts += screen.shown(24, 30, " hurling a lighting bolt at you !");
    }
    // Over 2000 turns one standard deviation at 50 percent is about 1.1 points, so 4.5 is four of
    // them. The certain cases are then held to their exact share.
    EXPECT_NEAR(100.0 * bolts / kTurns, c.lightningPercent, 4.5);
    if (c.lightningPercent == 0 || c.lightningPercent == 100) {
      EXPECT_EQ(100.0 * bolts / kTurns, c.lightningPercent);
    }
  }
}

TEST(FoeTurn, BlowTableSharesAndFactors) {
  struct Row {
    double percent;
    float hitFactor;  // 0: no damage is rolled
  };
  // The shares add up to 100, three tenths of them without damage. The keys are the exact texts
  // expected from column 29 of row 24.
  const std::map<std::string, Row> table{
      {"it swings at you ... and misses", {10, 0}}, {"your blade deflects the blow", {10, 0}},
      {" but hesitates too long ...", {10, 0}},     {"it strikes your head !", {10, 3.2f}},
      {"your chest is struck !", {20, 1.6f}},       {"a strike to your swordarm !", {20, 0.95f}},
      {"a blow to your body !", {10, 1.4f}},        {"it catches your legs !", {10, 0.45f}},
  };
  constexpr int kBlows = 8000;
  FightConsole screen("");
  console::seedRandom(6);
  std::map<std::string, int> count;
  for (int k = 0; k < kBlows; ++k) {
    Game g = heroFacing(30, 0);
    g.stamina = 30000;
    // A value that no row of the table uses. Still finding -1 afterwards proves that a miss, a
    // deflected blow or a hesitation left the factor alone.
    g.hitFactor = -1;
    screen.forget();
    EXPECT_EQ(foeTurn(g), FightState::StrikePrompt);
    EXPECT_EQ(g.foeCombatStr, 29);  // each blow costs the foe one point
    int matched = 0;
    for (const auto& [message, row] : table) {
      if (!screen.shown(24, 29, message)) continue;
      ++matched;
      ++count[message];
      EXPECT_EQ(g.hitFactor, row.hitFactor == 0 ? -1.0f : row.hitFactor) << message;
    }
    // Catches both a message missing from the table and a turn that shows two of its messages.
    EXPECT_EQ(matched, 1);
  }
  for (const auto& [message, row] : table) {
    // Four standard deviations of a share of one fifth are 1.8 points.
    EXPECT_NEAR(100.0 * count[message] / kBlows, row.percent, 1.8) << message;
  }
}

TEST(FoeTurn, ABoltMissesOneTimeInFourButCostsTheFoeAllTheSame) {
  constexpr int kBolts = 4000;
  constexpr int16_t kStamina = 113;  // the WARRIOR's limit, which the panel keeps
  FightConsole screen("");
  console::seedRandom(8);
  int missed = 0;
  for (int k = 0; k < kBolts; ++k) {
    // A foe without COMBAT STR throws lightning every time, so each turn here is a bolt.
    Game g = heroFacing(0, 150);
    g.stamina = kStamina;
    g.psyPower = 7;
    screen.forget();
    const FightState next = foeTurn(g);
    const bool miss = screen.shown(25, 4, "... missed you !");
    missed += miss;
    // 27000 RND - 28: the shield stops only the smallest rolls.
    if (g.damageTaken > 9) {
      // The price is 5 plus a fifth of the rolled damage in whole numbers: a bolt of 37 costs 5 +
      // 7 and leaves 138. It is checked before hit and miss are separated, because a missed bolt
      // keeps its damageTaken and is charged in the same way.
      EXPECT_EQ(g.foePsyPower, 150 - 5 - g.damageTaken / 5);
    }
    if (miss) {
      EXPECT_EQ(next, FightState::StrikePrompt);
      EXPECT_EQ(g.stamina, kStamina);
    } else if (g.damageTaken > 0) {
      EXPECT_TRUE(screen.shown(25, 4, "It strikes home !"));
      EXPECT_EQ(g.stamina, kStamina - g.damageTaken);
      // Bolts here reach well past 113, so both results occur. Only stamina decides: a bolt of 100
      // leaves 13 and the fight goes on, although a quarter of it is more than the hero's PSY
      // POWER of 7.
      EXPECT_EQ(next, g.stamina <= 0 ? FightState::HeroDead : FightState::StrikePrompt);
    }
  }
  // About four standard deviations, one being 0.68 points over 4000 bolts.
  EXPECT_NEAR(100.0 * missed / kBolts, 25.0, 2.8);
}

TEST(FoeTurn, DamageFormulasTruncateTheirDivision) {
  struct Case {
    const char* what;
    int16_t value, expected;
  };
  Game hero = heroFacing(20, 30);  // hero 26, fightSkill 21.0
  hero.hitFactor = 3.2f;
  Game chest = hero;
  chest.hitFactor = 1.6f;
  Game legs = hero;
  legs.hitFactor = 0.45f;
  Game arm = hero;
  arm.hitFactor = 0.95f;
  Game weak = heroFacing(2, 0);  // 150 RND - 150: -150 truncates to -1, then x 1.4
  weak.combatStr = 15;
  weak.fightSkill = 0;
  weak.hitFactor = 1.4f;
  // A blow is 75 * foe * RND - 10 * hero - skill, divided by 100 towards zero, then multiplied by
  // the hit factor and floored. With the largest roll, 1500 - 281 = 1219 gives 12, and the head
  // makes 38.4 into 38. The two roundings differ below zero: -2 * 1.6 = -3.2 becomes -4. A bolt is
  // 180 * foe PSY * RND less the hero's PSY and skill, divided in the same way: 2700 - 45 = 2655
  // gives 26 at RND 0.5.
  const Case cases[] = {
      {"blow, RND 0, chest", blowDamage(chest, 0.0f), -4},  // -281 -> -2 x 1.6
      {"blow, largest RND, head", blowDamage(hero, kLargestRnd), 38},
      {"blow, largest RND, legs", blowDamage(legs, kLargestRnd), 5},
      {"blow, RND 0.5, arm", blowDamage(arm, 0.5f), 3},
      {"blow, -150", blowDamage(weak, 0.0f), -2},
      {"bolt, RND 0", boltDamage(hero, 0.0f), 0},  // -45 truncates to 0
      {"bolt, RND 0.5", boltDamage(hero, 0.5f), 26},
      {"bolt, largest RND", boltDamage(hero, kLargestRnd), 53},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
}

TEST(FoeTurn, WoundsOfBlowsAndBolts) {
  struct Case {
    int16_t damage;
    int16_t combatStrAfterBlow, psyPowerAfterBolt;
  };
  // The blow's figures fit one point of COMBAT STR for each full 6 of damage, so 10 costs 1 and 18
  // costs 3. A bolt takes a quarter of its damage from PSY POWER and the remainder is floored: 24
  // - 4.5 leaves 19. Stamina always loses the full damage.
  const Case cases[] = {
      {12, 24, 21},  // a blow of 12 costs 2 COMBAT STR, a bolt of 12 three PSY POWER
      {9, 26, 24},   // no heavy wound below 10
      {10, 25, 21},  // 24 - 2.5 floored
      {18, 23, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    Game blow = heroFacing(20, 0);
    blow.damageTaken = c.damage;
    woundFromBlow(blow);
    EXPECT_EQ(blow.combatStr, c.combatStrAfterBlow);
    EXPECT_EQ(blow.psyPower, 24);
    EXPECT_EQ(blow.stamina, 100 - c.damage);
    Game bolt = heroFacing(0, 30);
    bolt.damageTaken = c.damage;
    woundFromBolt(bolt);
    EXPECT_EQ(bolt.psyPower, c.psyPowerAfterBolt);
    EXPECT_EQ(bolt.combatStr, 26);
    EXPECT_EQ(bolt.stamina, 100 - c.damage);
  }
}

TEST(FoeTurn, AFoeSpendsItselfToExhaustion) {
  struct Case {
    const char* what;
    int16_t foeCombatStr, foePsyPower;
  };
  // A blow costs one point and a bolt at least 5, so either attack brings its foe to exactly 0.
  const Case cases[] = {
      {"the last point of COMBAT STR on a blow", 1, 0},
      {"a spirit's last PSY on a bolt", 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FightConsole screen("");
    Game g = heroFacing(c.foeCombatStr, c.foePsyPower);
    // Set beforehand so that the check below can see the end of the fight clear it.
    g.foeStaggering = 1;
    EXPECT_EQ(runFight(g, FightState::FoeTurn), Next::NextTurn);
    EXPECT_TRUE(screen.shown(25, 4, "... using its last energy in the attempt"));
    EXPECT_GT(screen.heldFor(25, 4, "... using its last energy"), 2.0);
    // A foe that wears itself out is worth half its experience, 6 of 12. The unchanged stamina
    // below shows that its last attack does no harm.
    EXPECT_EQ(g.experience, 5 + 12 / 2);
    EXPECT_EQ(g.inCombat, 0);
    EXPECT_EQ(g.foeStaggering, 0);
    EXPECT_EQ(g.stamina, 100);
  }
}

TEST(FoeTurn, ADamagingAttackCanKillTheHero) {
  struct Case {
    const char* what;
    int16_t foeCombatStr, foePsyPower, stamina, combatStr;
  };
  // The third hero has stamina to spare but a COMBAT STR of 1, so a blow of 10 or more, which
  // costs at least one point, must be fatal by itself.
  const Case cases[] = {
      {"a blow takes the last stamina", 300, 0, 1, 26},
      {"a bolt takes the last stamina", 0, 150, 1, 26},
      {"a heavy wound takes the last COMBAT STR", 300, 0, 30000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int deaths = 0;
    for (int seed = 1; seed <= 30; ++seed) {
      FightConsole screen("");
      console::seedRandom(seed);
      Game g = heroFacing(c.foeCombatStr, c.foePsyPower);
      g.stamina = c.stamina;
      g.combatStr = c.combatStr;
      const FightState next = foeTurn(g);
      // Three blows in ten and one bolt in four do no damage, so some seeds let the hero live.
      // Those turns have to lead back to the strike prompt, and the count after the loop makes
      // sure that enough of them ended in death.
      if (next != FightState::HeroDead) {
        EXPECT_EQ(next, FightState::StrikePrompt);
        continue;
      }
      ++deaths;
      EXPECT_EQ(g.foeName, "MINOTAUR");  // the cause of death
      // Looks at the screen as foeTurn left it, not at the recorded waits: the damage line must
      // still stand when the death is handled.
      EXPECT_TRUE(
          onScreen(25, 4, "You take " + console::numberText(g.damageTaken) + "  damage ..."));
      // A blow's pause only waits, so the attack stays on row 24; the bolt's clears it.
      if (c.foeCombatStr != 0) {
        EXPECT_TRUE(onScreen(24, 4, "The creature attacks ..."));
      } else {
        EXPECT_EQ(console::testing::rowText(24), std::string(80, ' '));
      }
    }
    EXPECT_GT(deaths, 10);
  }
}

TEST(FoeTurn, NegativeAndZeroDamageAreNeverApplied) {
  // A weak foe against a strong hero: 150 RND - 260 - 21 is always below 0, and so is a bolt
  // of 1440 RND against a PSY POWER of 2000.
  struct Case {
    const char* what;
    int16_t foeCombatStr, foePsyPower;
    const char* message;
  };
  const Case cases[] = {
      {"armour", 3, 0, "...saved by your armour !"},
      {"PSY shield", 0, 8, "Your PSY shield protects you"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int saved = 0;
    for (int seed = 1; seed <= 20; ++seed) {
      FightConsole screen("");
      console::seedRandom(seed);
      Game g = heroFacing(c.foeCombatStr, c.foePsyPower);
      // Only the bolt is affected, since a blow's damage does not depend on PSY POWER; the armour
      // row is decided by COMBAT STR and fight skill.
      g.psyPower = 2000;
      EXPECT_EQ(foeTurn(g), FightState::StrikePrompt);
      EXPECT_EQ(g.stamina, 100);
      EXPECT_EQ(g.combatStr, 26);
      if (screen.shown(25, 4, c.message)) {
        ++saved;
        // The sums come out negative, -581 / 100 giving -5 for the strongest bolt, and must be
        // stored as 0. Left negative, subtracting them would add to the hero's stamina.
        EXPECT_EQ(g.damageTaken, 0);
      }
    }
    EXPECT_GT(saved, 5);
  }
}

TEST(FoeTurn, ShakenByABlowOfNoDamage) {
  // A foe of 6 strikes with 5 after paying for the blow: 375 RND - 281 lies between -100 and
  // 100 for RND above 0.48, which the division makes 0.
  int shaken = 0;
  for (int seed = 1; seed <= 40; ++seed) {
    FightConsole screen("");
    console::seedRandom(seed);
    Game g = heroFacing(6, 0);
    EXPECT_EQ(foeTurn(g), FightState::StrikePrompt);
    // Zero has its own message, apart from the armour's for a negative result. Seven blows in ten
    // land and about half of those roll above 0.48, so some 14 of the 40 seeds should show it.
    if (screen.shown(25, 4, "shaken ... but no damage done")) {
      ++shaken;
      EXPECT_EQ(g.damageTaken, 0);
      EXPECT_EQ(g.stamina, 100);
    }
  }
  EXPECT_GT(shaken, 3);
}

}  // namespace
}  // namespace game
