// The call upon EIDOEL: the spell number, the PSY shield, the requirements and costs, the
// incantations, the three spells' outcomes and the energy bolt's aim.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/core/screen_store.h"
#include "game/fight.h"
#include "game/tests/fight_harness.h"

namespace game {
namespace {

using testing::FightConsole;
using testing::heroInTheLand;
using testing::onScreen;

// Three characters long, so on row 25 it takes columns 77 to 79.
const char kEnterGlyph[] = "\x11\xc4\xd9";

// A hero who may cast every spell, facing an ORC without PSY, so that the shield lets every
// spell through.
Game mightyHero() {
  // The figures lie above the strictest demands tested below: the bolt is refused at PSY POWER 76
  // and at EXPERIENCE 4999. The foe's worth of 7 is odd on purpose for the stun, where half of it
  // is rounded down to 3.
  Game g = heroInTheLand();
  g.psyPower = 80;
  g.experience = 6000;
  g.foeName = "ORC";
  g.foeCombatStr = 14;
  g.foePsyPower = 0;
  g.foeXp = 7;
  g.inCombat = 1;
  return g;
}

// One cast: setUp changes the mighty hero, script holds the keys, and the rest is what must
// follow. The row belongs to the message, and stamina is the amount left after the cast.
struct SpellCase {
  const char* what;
  std::function<void(Game&)> setUp;
  const char* script;
  FightState next;
  int row;
  const char* message;
  int16_t stamina;
};

TEST(CastSpell, OutcomesThatNeedNoLuck) {
  const auto nothing = [](Game&) {};
  // The costs are 5, 10 and 20 stamina for spells 1, 2 and 3, and a hero who has exactly that much
  // drops to 0 and dies. A refused or shielded spell costs nothing, but the lance against a beast
  // without PSY is paid for, leaving 90. The refusals sit one below the limits: 48, 999, 76 and
  // 4999 are each too little.
  const SpellCase cases[] = {
      {"no number in time", nothing, "{wait 6}", FightState::TooSlow, 25,
       "Which spell seek ye (1-3)?", 100},
      {"no such spell", nothing, "7", FightState::FoeTurn, 25,
       "Dreamer!  There is no such spell ...", 100},
      {"a letter", nothing, "q", FightState::FoeTurn, 25, "Dreamer!  There is no such spell ...",
       100},
      {"zero", nothing, "0", FightState::FoeTurn, 25, "Dreamer!  There is no such spell ...", 100},
      {"stun with the last stamina", [](Game& g) { g.stamina = 5; }, "1", FightState::HeroDead, 25,
       "The spell saps all your strength ... the end is nigh", 0},
      {"lance with the last stamina",
       [](Game& g) {
         // The lance is refused when stamina is below the foe's COMBAT STR, as with 13 against 14
         // below. The foe is therefore lowered to 10, so that 10 stamina still allows the cast
         // that kills the hero.
         g.stamina = 10;
         g.foeCombatStr = 10;
       },
       "2", FightState::HeroDead, 25, "The spell saps all your strength ... the end is nigh", 0},
      {"bolt with the last stamina", [](Game& g) { g.stamina = 20; }, "3", FightState::HeroDead, 25,
       "The spell saps all your strength ... the end is nigh", 0},
      {"lance below the foe's COMBAT STR", [](Game& g) { g.stamina = 13; }, "2",
       FightState::FoeTurn, 25, "Alas, good ARN, that spell is beyond you", 13},
      {"lance with PSY POWER 48", [](Game& g) { g.psyPower = 48; }, "2", FightState::FoeTurn, 25,
       "Alas, good ARN, that spell is beyond you", 100},
      {"lance with EXPERIENCE 999", [](Game& g) { g.experience = 999; }, "2", FightState::FoeTurn,
       25, "Alas, good ARN, that spell is beyond you", 100},
      {"bolt with PSY POWER 76", [](Game& g) { g.psyPower = 76; }, "3", FightState::FoeTurn, 25,
       "Alas, good ARN, that spell is beyond you", 100},
      {"bolt with EXPERIENCE 4999", [](Game& g) { g.experience = 4999; }, "3", FightState::FoeTurn,
       25, "Alas, good ARN, that spell is beyond you", 100},
      {"lance against a beast without PSY", nothing, "2", FightState::FoeTurn, 24,
       "This beast has no PSY to attack", 90},
      {"a mind four times as strong shields",
       [](Game& g) {
         // Four times 7 is 28, the point at which this shield stops the spell before any stamina
         // is taken.
         g.psyPower = 7;
         g.foePsyPower = 28;
       },
       "1", FightState::FoeTurn, 25, "No use, the beast's PSY shields it", 100},
  };
  for (const SpellCase& c : cases) {
    SCOPED_TRACE(c.what);
    FightConsole screen(c.script);
    console::seedRandom(3);
    Game g = mightyHero();
    c.setUp(g);
    EXPECT_EQ(castSpell(g), c.next);
    // The call and the later message use the same rows, so shown has to find text that has since
    // been overwritten, unlike onScreen, which looks at the screen as it stands.
    EXPECT_TRUE(screen.shown(24, 4, "Oh EIDOEL, wizard of the mighty spells,"));
    EXPECT_TRUE(screen.shown(25, 4, "I call upon thy aid ! ..."));
    EXPECT_GT(screen.heldFor(25, 4, "I call upon thy aid"), 2.0);
    EXPECT_TRUE(screen.shown(c.row, 4, c.message)) << c.message;
    EXPECT_EQ(g.stamina, c.stamina);
    if (c.next == FightState::HeroDead) {
      // The cause of death is handed on in foeName, as with a death by a foe.
      EXPECT_EQ(g.foeName, "EXHAUSTION");
    }
    if (c.next == FightState::FoeTurn) {  // the foe's turn follows three seconds later
      EXPECT_GT(screen.heldFor(c.row, 4, c.message), 2.0);
      // The small allowance absorbs rounding in the measured time.
      EXPECT_LE(screen.heldFor(c.row, 4, c.message), 3.0 + 1e-3);
    }
    EXPECT_TRUE(screen.scriptUsed());
  }
}

TEST(CastSpell, TheIncantationWaitsForEnterInYellow) {
  // The 1 picks the stun; none of the four keys after it may end the incantation. With no Enter in
  // the script, the cast runs out of keys while still waiting, which leaves the incantation on the
  // screen to be examined.
  FightConsole screen("1xS{F1}{Space}");
  console::seedRandom(3);
  Game g = mightyHero();
  EXPECT_TRUE(testing::endsAtScriptEnd([&] { castSpell(g); }));
  EXPECT_TRUE(
      onScreen(24, 1, "O woe-begotten spirit, creature of darkness, fall now into dark oblivion,"));
  EXPECT_TRUE(onScreen(
      25, 1, "wander in the Deeps of Time and forget the dreadful purposes of your mind!"));
  EXPECT_TRUE(onScreen(25, 77, kEnterGlyph));
  for (int col = 77; col <= 79; ++col) EXPECT_EQ(console::screenStore().attrAt(25, col), 14);
  // Yellow is for the Enter sign alone: the text stays green and the colour for later printing is
  // back at 2.
  EXPECT_EQ(console::screenStore().attrAt(25, 1), 2);
  EXPECT_EQ(console::screenStore().textAttr, 2);
  // The 5 stamina are gone before Enter is pressed.
  EXPECT_EQ(g.stamina, 95);
}

TEST(StunSpell, StunsHalfTheTimeForHalfTheFoesWorth) {
  constexpr int kCasts = 2000;
  FightConsole screen("");
  // Supplies Enter whenever the added keys are used up, so each cast gets past its waits whichever
  // outcome it draws.
  screen.whenOut("{Enter}");
  console::seedRandom(14);
  int stunned = 0;
  for (int k = 0; k < kCasts; ++k) {
    Game g = mightyHero();
    // Five is enough because the stun, unlike the lance and the bolt, asks for no great
    // experience.
    g.experience = 5;
    // Without this, text from an earlier cast would satisfy shown and hide a wrong outcome.
    screen.forget();
    screen.addKeys("1");
    const FightState next = castSpell(g);
    EXPECT_TRUE(screen.shown(24, 1, "The creature turned limp, and a dream set upon him Dark as"));
    EXPECT_TRUE(screen.shown(25, 1, "Outer Void where once he walked alone ..."));
    EXPECT_EQ(g.stamina, 95);
    if (next == FightState::SpellWon) {
      ++stunned;
      EXPECT_TRUE(screen.shown(25, 4, "The ORC is stunned !"));
      // Whole-number division gives 3, so the hero ends with 8.
      EXPECT_EQ(g.experience, 5 + 7 / 2);
      EXPECT_EQ(g.inCombat, 0);
    } else {
      EXPECT_EQ(next, FightState::FoeTurn);
      EXPECT_TRUE(screen.shown(25, 4, "... but recovers with a snarl !"));
      EXPECT_EQ(g.experience, 5);
      EXPECT_EQ(g.inCombat, 1);
    }
  }
  // Over 2000 casts the standard error is about 1.1 points, so the margin of 4.5 is some four of
  // them.
  EXPECT_NEAR(100.0 * stunned / kCasts, 50.0, 4.5);
}

TEST(PsyLance, FailsFourTimesInTenAgainstAStrongMindOnly) {
  struct Case {
    int16_t foePsyPower;
    double failPercent;
  };
  // The chance of failure depends on the foe's PSY being above 10: 11 already brings the full 40
  // percent, 10 none.
  const Case cases[] = {{20, 40}, {11, 40}, {10, 0}};
  constexpr int kCasts = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.foePsyPower);
    FightConsole screen("");
    screen.whenOut("{Enter}");  // as many incantations as the lance gets through
    console::seedRandom(12);
    int cast = 0, failed = 0;
    for (int k = 0; k < kCasts; ++k) {
      Game g = mightyHero();
      g.foePsyPower = c.foePsyPower;
      screen.forget();
      screen.addKeys("2");
      EXPECT_EQ(castSpell(g), FightState::FoeTurn);
      // No incantation means the shield stopped the spell first. Such a cast is free and is left
      // out of the count, so that the failure rate is taken over real casts only.
      if (!screen.shown(24, 1, "My Mind is the Fire that shall consume you and all evil")) {
        EXPECT_TRUE(screen.shown(25, 4, "No use, the beast's PSY shields it"));
        EXPECT_EQ(g.stamina, 100);
        continue;
      }
      ++cast;
      EXPECT_EQ(g.stamina, 90);
      EXPECT_TRUE(screen.shown(25, 1, "Let your inwards be filled with a Flame of Anguish!"));
      const bool struck = screen.shown(24, 1, "Struck by a Bolt of Energy, howling he fled and");
      EXPECT_EQ(struck, g.damageDealt > 0);
      if (screen.shown(25, 4, "But the spell fails ...!")) {
        ++failed;
        EXPECT_FALSE(struck);
      } else if (struck) {
        EXPECT_TRUE(screen.shown(25, 1, "the land echoed with the clamour of his torment."));
        // The report doubles damageDealt, so a force of 3 is announced as 6.
        EXPECT_TRUE(screen.shown(
            25, 4, "The PSY-LANCE caused " + console::numberText(2 * g.damageDealt) + "  damage"));
      } else {
        // The third outcome of a paid cast: it did not fail, yet its force came to nothing, and
        // the shield's message is used again.
        EXPECT_TRUE(screen.shown(25, 4, "No use, the beast's PSY shields it"));
      }
    }
    // Guards the rate below: with at least 2250 casts the standard error stays near one point.
    ASSERT_GT(cast, kCasts * 3 / 4);
    EXPECT_NEAR(100.0 * failed / cast, c.failPercent, 3.8);
    if (c.failPercent == 0) {
      EXPECT_EQ(failed, 0);
    }
  }
}

TEST(PsyLance, StrikesTheFoesMindThriceAsHardAsItsBody) {
  struct Case {
    int16_t damage, foePsyPower, foeCombatStr;
    int16_t outcome, psyAfter, combatAfter;
    const char* report;
  };
  // In the first case 3 damage takes 9 from the mind (20 to 11) and 3 from the body (10 to 7). In
  // the second, 15 against a mind of 4 stops at 0. The third brings the body to exactly 0, which
  // is a kill.
  const Case cases[] = {
      {3, 20, 10, SpellOutcome::kFoeLives, 11, 7, "The PSY-LANCE caused  6  damage"},
      {5, 4, 20, SpellOutcome::kFoeLives, 0, 15, "The PSY-LANCE caused  10  damage"},
      {3, 9, 3, SpellOutcome::kWon, 0, 0, "The PSY-LANCE caused  6  damage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    FightConsole screen("");
    Game g = mightyHero();
    g.damageDealt = c.damage;
    g.foePsyPower = c.foePsyPower;
    g.foeCombatStr = c.foeCombatStr;
    EXPECT_EQ(lanceStrikes(g), c.outcome);
    EXPECT_EQ(g.foePsyPower, c.psyAfter);
    EXPECT_EQ(g.foeCombatStr, c.combatAfter);
    EXPECT_TRUE(onScreen(25, 4, c.report));
    const bool killed = c.outcome == SpellOutcome::kWon;
    EXPECT_EQ(onScreen(25, 40, "... killing the creature"), killed);
    // A kill earns the foe's whole worth of 7, not the half that a stun gives.
    EXPECT_EQ(g.experience, killed ? 6007 : 6000);
    EXPECT_EQ(g.inCombat, killed ? 0 : 1);
  }
}

TEST(PsyLance, ForceFromTheHerosStrength) {
  // COMBAT STR 26, EXPERIENCE 1000 (fightSkill 90.14) against 20 PSY and 14 COMBAT STR:
  // nearest(1300 r - 79.86) \ 50 \ 4.
  struct Case {
    float r;
    int16_t damage;
  };
  const Case cases[] = {{0.0f, 0}, {0.4f, 2}, {0.6f, 3}, {0.99f, 6}, {0.05f, 0}};
  Game g = mightyHero();
  g.foePsyPower = 20;
  // Set by hand to the skill for 1000 EXPERIENCE, as mightyHero has 6000.
  g.fightSkill = 13.049014f * std::log(1000.0f);
  for (const Case& c : cases) EXPECT_EQ(lanceDamage(g, c.r), c.damage) << c.r;
}

TEST(EnergyBolt, AimAtTheLowestPsyPowerByType) {
  struct Case {
    const char* type;
    float psyAptitude;
    int16_t psyPower;
    double hitPercent;
  };
  // The chance is (5 - psyAptitude) x PSY POWER out of 780. A WIZARD with 77 has 3 x 77 = 231, or
  // 29.6 percent; with 260 the product is exactly 780 and the bolt always hits. A higher aptitude
  // thus makes the aim worse.
  const Case cases[] = {
      {"WIZARD", 2.0f, 77, 29.6},   {"THINKER", 1.5f, 77, 34.6}, {"DRUID", 1.25f, 77, 37.0},
      {"WARRIOR", 1.0f, 77, 39.5},  {"PEASANT", 1.0f, 77, 39.5}, {"BARBARIAN", 0.5f, 77, 44.4},
      {"WIZARD", 2.0f, 260, 100.0},
  };
  constexpr int kCasts = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.psyPower));
    FightConsole screen("");
    console::seedRandom(21);
    int hits = 0;
    for (int k = 0; k < kCasts; ++k) {
      Game g = mightyHero();
      g.psyAptitude = c.psyAptitude;
      g.psyPower = c.psyPower;
      g.foeCombatStr = 1000;  // never killed, so each cast asks for one Enter
      screen.forget();
      screen.addKeys("3{Enter}");
      EXPECT_EQ(castSpell(g), FightState::FoeTurn);
      const bool hit = screen.shown(24, 4, "It strikes home causing ");
      EXPECT_NE(hit, screen.shown(25, 4, "Missed it !"));
      EXPECT_TRUE(screen.shown(24, 4, "A bolt of energy lashes at the beast ..."));
      EXPECT_EQ(g.stamina, 80);
      hits += hit;
    }
    // The standard error over 3000 casts is at most about 0.9 points, so 3.6 allows four of them.
    EXPECT_NEAR(100.0 * hits / kCasts, c.hitPercent, 3.6);
    if (c.hitPercent == 100) {
      EXPECT_EQ(hits, kCasts);
    }
  }
}

TEST(EnergyBolt, DamageTakenFromBodyOrMind) {
  struct Case {
    const char* what;
    int16_t damage, foeCombatStr, foePsyPower, combatAfter, psyAfter;
  };
  // A foe with no COMBAT STR is a spirit and loses PSY instead: 30 - 12 = 18. Against a body,
  // damage up to 10 leaves the mind alone, while 11 also takes 3 from it. Neither figure goes
  // below 0.
  const Case cases[] = {
      {"spirit", 12, 0, 30, 0, 18},
      {"spirit, too little PSY left", 12, 0, 5, 0, 0},
      {"body, 10", 10, 20, 30, 10, 30},
      {"body, above 10", 11, 20, 30, 9, 27},
      {"body and mind spent", 12, 5, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g = mightyHero();
    g.damageDealt = c.damage;
    g.foeCombatStr = c.foeCombatStr;
    g.foePsyPower = c.foePsyPower;
    energyBoltStrikes(g);
    EXPECT_EQ(g.foeCombatStr, c.combatAfter);
    EXPECT_EQ(g.foePsyPower, c.psyAfter);
  }
}

TEST(EnergyBolt, DamageFromStrengthAndPowerAgainstTheFoesMind) {
  struct Case {
    float rnd1, rnd2;
    int16_t damage;
  };
  // With 80 PSY POWER and a foe's PSY of 10 the figures follow 30 + 80 x rnd1 - 100 x rnd2. Both
  // draws at 0.5 give 30 + 40 - 50 = 20, and a poor pair can make the result negative.
  const Case cases[] = {{0, 0, 30}, {0.99f, 0, 109}, {0, 0.5f, -20}, {0.5f, 0.5f, 20}};
  Game g = mightyHero();
  g.combatStr = 30;
  g.foePsyPower = 10;
  for (const Case& c : cases) {
    EXPECT_EQ(energyBoltDamage(g, c.rnd1, c.rnd2), c.damage) << c.rnd1 << " " << c.rnd2;
  }
}

TEST(EnergyBolt, AKillBurnsTheMonsterBeyondTheMortalPlane) {
  // The first Enter ends the incantation, the second the text of the kill.
  FightConsole screen("3{Enter}{Enter}");
  Game g = mightyHero();
  g.psyAptitude = 2.0f;
  g.psyPower = 300;  // (5 - 2) x 300 is above 780: the bolt cannot miss
  g.foeCombatStr = 5;
  EXPECT_EQ(castSpell(g), FightState::SpellWon);
  EXPECT_TRUE(screen.scriptUsed());
  EXPECT_TRUE(screen.shown(
      24, 4, "It strikes home causing " + console::numberText(g.damageDealt) + "  damage !"));
  EXPECT_TRUE(screen.shown(24, 1, "Fire, smoke, and stench belched forth from the monster as"));
  EXPECT_TRUE(screen.shown(25, 1, "flaming bolts chased him beyond the mortal plane."));
  EXPECT_EQ(g.experience, 6007);
  EXPECT_EQ(g.inCombat, 0);
  EXPECT_EQ(g.stamina, 80);
  EXPECT_EQ(runFight(g, FightState::SpellWon), Next::NextTurn);
}

}  // namespace
}  // namespace game
