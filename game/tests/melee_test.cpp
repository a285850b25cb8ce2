// The fight's states one step at a time, its endings, the stroke's hit chances and damage.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
using testing::onScreen;

// An ORC of COMBAT STR 14 met in the land, the fight under way.
Game heroFightingAnOrc() {
  // The expected numbers below rest on this hero: ARN the WARRIOR with COMBAT STR 26, stamina 100
  // and experience 5.
  Game g = heroInTheLand();
  g.foeName = "ORC";
  g.foeCombatStr = 14;
  g.foePsyPower = 0;
  g.foeXp = 3;
  g.inCombat = 1;
  return g;
}

// A text and the place where it starts; rows and columns count from 1.
struct Message {
  int row, col;
  const char* text;
};

// One call of fightStep: setUp changes the standard fight, state and script go in, next must come
// out. The texts in shown may have been overwritten by the end of the step, whereas check sees the
// final Game and screen.
struct StepCase {
  const char* what;
  std::function<void(Game&)> setUp;
  FightState state;
  const char* script;
  FightState next;
  std::vector<Message> shown;
  std::function<void(const Game&)> check;
};

TEST(FightStep, EachStateLeadsWhereTheRulesSay) {
  const auto nothing = [](Game&) {};
  const auto noCheck = [](const Game&) {};
  const StepCase cases[] = {
      {"surprise answered R",
       nothing,
       FightState::Surprised,
       "r",
       FightState::Retreated,
       {{24, 4, "You have surprised it ... attack or retreat (A/R) ?"}},
       noCheck},
      {"surprise answered A",
       nothing,
       FightState::Surprised,
       "A",
       FightState::StrikePrompt,
       {},
       noCheck},
      {"surprise answered otherwise",
       nothing,
       FightState::Surprised,
       "x",
       FightState::FoeTurn,
       {},
       noCheck},
      {"surprise not answered",
       nothing,
       FightState::Surprised,
       "{wait 6}",
       FightState::TooSlow,
       {},
       noCheck},
      {"surprise answered Enter",
       nothing,
       FightState::Surprised,
       "{Enter}",
       FightState::TooSlow,
       {},
       noCheck},
      {"strike prompt",
       nothing,
       FightState::StrikePrompt,
       "",
       FightState::AwaitAction,
       {},
       [](const Game&) {
         // "STRIKE QUICKLY !!!" is 18 characters, columns 4 to 21, in yellow (14); the 20
         // characters of the key list follow in green (2).
         EXPECT_TRUE(onScreen(25, 4, "STRIKE QUICKLY !!!   ( H, B, L, or S )"));
         for (int col = 4; col <= 21; ++col) EXPECT_EQ(console::screenStore().attrAt(25, col), 14);
         for (int col = 22; col <= 41; ++col) EXPECT_EQ(console::screenStore().attrAt(25, col), 2);
       }},
      {"S calls for a spell",
       nothing,
       FightState::AwaitAction,
       "s",
       FightState::CastSpell,
       {},
       [](const Game& g) {
         // The skill is 13.049 times the natural log of experience 5, about 21.0. It is worked out
         // once a key has come, so the timeout case below still finds 0. Calling for a spell costs
         // no stamina here.
         EXPECT_NEAR(g.fightSkill, 21.0018f, 1e-3f);
         EXPECT_EQ(g.stamina, 100);
       }},
      {"no stroke in time",
       nothing,
       FightState::AwaitAction,
       "{wait 5.5}",
       FightState::TooSlow,
       {},
       [](const Game& g) { EXPECT_EQ(g.fightSkill, 0.0f); }},
      {"a sword against a spirit",
       [](Game& g) { g.foeCombatStr = 0; },
       FightState::AwaitAction,
       "H",
       FightState::AfterExchange,
       {},
       [](const Game& g) {
         // A foe with COMBAT STR 0 cannot be hit by a sword, and the attempt takes no stamina.
         EXPECT_TRUE(onScreen(24, 4, "Your sword avails you nought here"));
         EXPECT_EQ(g.stamina, 100);
       }},
      {"the last stamina",
       [](Game& g) { g.stamina = 1; },
       FightState::AwaitAction,
       "B",
       FightState::HeroDead,
       {},
       [](const Game& g) {
         // A stroke costs one stamina, and reaching 0 kills the hero at once. foeName then carries
         // the cause of death, which replaces ORC.
         EXPECT_TRUE(onScreen(24, 4, "You fatally exhausted yourself...the end is nigh ..."));
         EXPECT_EQ(g.foeName, "EXHAUSTION");
         EXPECT_EQ(g.stamina, 0);
       }},
      {"a key that is no stroke",
       [](Game& g) { g.foeStaggering = 1; },
       FightState::AwaitAction,
       "X",
       FightState::AfterExchange,
       {},
       [](const Game& g) {
         // A wrong key counts as a stroke that missed: it costs the one stamina and lets a
         // staggering foe recover, but leaves the foe's strength alone.
         EXPECT_TRUE(onScreen(25, 4, "You missed it !"));
         EXPECT_EQ(g.stamina, 99);
         EXPECT_EQ(g.foeStaggering, 0);
         EXPECT_EQ(g.foeCombatStr, 14);
       }},
      {"the finishing blow",
       [](Game& g) {
         // Four times 6 is 24, below the hero's 26, so the blow cannot miss whatever the seed
         // rolls. The damage expected is at least 6, enough to kill, and may take the foe's
         // strength down to -8.
         g.foeCombatStr = 6;
         g.foeStaggering = 1;
       },
       FightState::AwaitAction,
       "L",
       FightState::Won,
       {{24, 4, "a HIT ..."}},
       [](const Game& g) {
         EXPECT_GE(g.damageDealt, 6);
         EXPECT_LE(g.damageDealt, 14);
         EXPECT_EQ(g.foeCombatStr, 6 - g.damageDealt);
         EXPECT_EQ(g.foeStaggering, 0);
         const std::string report = console::numberText(g.damageDealt) + "  damage...";
         EXPECT_TRUE(onScreen(25, 4, report)) << report;
         EXPECT_TRUE(onScreen(24, 4, "a HIT ..."));  // its pause only waited
       }},
      {"too slow",
       [](Game& g) { g.foeStaggering = 1; },
       FightState::TooSlow,
       "",
       FightState::AfterExchange,
       {},
       [](const Game& g) {
         // Losing the turn also ends the foe's staggering, so the chance to finish it off is gone.
         EXPECT_TRUE(onScreen(25, 4, "ARN you are getting old.  Too slow, too slow ..."));
         EXPECT_EQ(g.foeStaggering, 0);
       }},
      {"exchange with the foe staggering",
       [](Game& g) { g.foeStaggering = 1; },
       FightState::AfterExchange,
       "",
       FightState::AwaitAction,
       {},
       [](const Game&) { EXPECT_TRUE(onScreen(25, 4, "Finish him off! ... (H,B,L or S)")); }},
      {"exchange",
       nothing,
       FightState::AfterExchange,
       "",
       FightState::FoeTurn,
       {},
       [](const Game&) {
         EXPECT_EQ(console::testing::rowText(24), std::string(80, ' '));
         EXPECT_EQ(console::testing::rowText(25), std::string(80, ' '));
       }},
  };
  // Each case gets its own console, the same seed and a new Game, so their order does not matter.
  // The seed is set before the step because strokes draw random numbers. scriptUsed makes sure the
  // step read the keys it was given.
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    FightConsole screen(c.script);
    console::seedRandom(1);
    Game g = heroFightingAnOrc();
    c.setUp(g);
    EXPECT_EQ(fightStep(g, c.state), c.next);
    for (const Message& m : c.shown) EXPECT_TRUE(screen.shown(m.row, m.col, m.text)) << m.text;
    c.check(g);
    EXPECT_TRUE(screen.scriptUsed());
  }
}

TEST(FightStep, PausesOfTheExchange) {
  struct Case {
    const char* what;
    FightState state;
    const char* script;
    double seconds;
  };
  // In the last case the script waits 9 seconds but the step must give up after 5.
  const Case cases[] = {
      {"attack after surprise", FightState::Surprised, "A", 2},
      {"exchange", FightState::AfterExchange, "", 2},
      {"too slow: the limit", FightState::AwaitAction, "{wait 9}", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FightConsole screen(c.script);
    Game g = heroFightingAnOrc();
    fightStep(g, c.state);
    // The pause may fall up to a second short of its nominal length but must not run over it; the
    // thousandth allows for rounding.
    EXPECT_GT(screen.elapsed(), c.seconds - 1);
    EXPECT_LE(screen.elapsed(), c.seconds + 1e-3);
  }
}

TEST(FightStep, AStaggeringFoeThatSurvivesIsAnnounced) {
  struct Case {
    const char* what;
    int16_t under;
    const char* message;
  };
  const Case cases[] = {
      {"on land", glyph::kBlank, "The ORC stagggers defeated"},
      {"in water", glyph::kWater, "The ORC's ugly shape vanishes beneath the cold waves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A foe of 7 left staggering by most damaging body blows of a hero of 26.
    int announced = 0;
    // Whether a blow hits and how hard depends on the seed, so 40 seeds are tried and each outcome
    // is held to the rule that fits it.
    for (int seed = 1; seed <= 40; ++seed) {
      FightConsole screen("B");
      console::seedRandom(seed);
      Game g = heroFightingAnOrc();
      g.foeCombatStr = 7;
      // What the hero stands on picks the message; the rule for staggering is the same on land and
      // in water.
      g.underChar = c.under;
      const FightState next = fightStep(g, FightState::AwaitAction);
      const bool shown = screen.shown(25, 4, c.message);
      const bool hit = screen.shown(24, 4, "a HIT ...");
      if (next == FightState::Won) {
        EXPECT_FALSE(shown);  // a kill never staggers
      }
      if (hit && g.damageDealt > 0 && next == FightState::AfterExchange) {
        EXPECT_EQ(shown, g.foeStaggering == 1);
        EXPECT_TRUE(onScreen(24, 4, "a HIT ..."));
        // A surviving foe staggers when four times its remaining strength is below the hero's 26,
        // so at 6 or less (24) but not at 7 (28). Starting at 7, one point of damage is enough.
        EXPECT_EQ(g.foeStaggering == 1, 4 * g.foeCombatStr < 26);
      }
      if (hit && g.damageDealt == 0) {
        EXPECT_TRUE(screen.shown(25, 4, "but... no damage"));
        EXPECT_EQ(g.foeStaggering, 0);
      }
      announced += shown;
    }
    // Without this the test would pass even if no seed ever made the foe stagger.
    EXPECT_GT(announced, 0);
  }
}

TEST(Stroke, HitChancesOfHeadBodyAndLegs) {
  struct Case {
    const char* key;
    int16_t foeCombatStr;
    double hitPercent;
  };
  const Case cases[] = {
      {"H", 14, 50},
      {"B", 14, 70},
      {"L", 14, 90},
      // A hero of 26 overpowers a foe of 6 (four times 6 is below 26) but not one of 7.
      {"H", 6, 100},
      {"B", 6, 100},
      {"L", 6, 100},
      {"H", 7, 50},
  };
  // Near 50 percent one standard deviation is 100 times the root of 0.25 / 3000, about 0.91
  // points, so four make roughly 3.7. Fewer strokes would need a wider tolerance.
  constexpr int kStrokes = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " against " + std::to_string(c.foeCombatStr));
    FightConsole screen("");
    console::seedRandom(7);
    int hits = 0;
    for (int k = 0; k < kStrokes; ++k) {
      // A new Game for each stroke keeps lost stamina and the foe's wounds from building up and
      // shifting the odds.
      Game g = heroFightingAnOrc();
      g.foeCombatStr = c.foeCombatStr;
      screen.addKeys(c.key);
      // Earlier messages have to be dropped, or a hit from a previous stroke would count again for
      // this one.
      screen.forget();
      fightStep(g, FightState::AwaitAction);
      const bool hit = screen.shown(24, 4, "a HIT ...");
      // Exactly one of the two messages must appear for each stroke.
      EXPECT_NE(hit, screen.shown(25, 4, "You missed it !"));
      hits += hit;
    }
    // Four standard deviations at most 3.7 points.
    EXPECT_NEAR(100.0 * hits / kStrokes, c.hitPercent, 3.7);
    // An overpowered foe is hit without exception, so the tolerance does not apply.
    if (c.hitPercent == 100) {
      EXPECT_EQ(hits, kStrokes);
    }
  }
}

// A stroke hits when the roll is below 5 for H, 7 for B or 9 for L, or at any roll when four times
// the foe's strength is below the hero's. The limit is strict: against 7, a hero of 29 overpowers
// (28 < 29) and one of 28 does not. Other keys give 0 even against a foe of 1, and so does a small
// "h", so the key must be a capital by this point.
TEST(Stroke, HitFactorByKeyAndRoll) {
  struct Case {
    const char* key;
    float r;
    int16_t combatStr, foeCombatStr;
    float factor;
  };
  const Case cases[] = {
      {"H", 4.99f, 26, 14, 2.0f}, {"H", 5.0f, 26, 14, 0.0f}, {"H", 9.9f, 26, 6, 2.0f},
      {"B", 6.99f, 26, 14, 1.0f}, {"B", 7.0f, 26, 14, 0.0f}, {"B", 9.9f, 29, 7, 1.0f},
      {"L", 8.99f, 26, 14, 0.3f}, {"L", 9.0f, 28, 7, 0.0f},  {"L", 9.5f, 29, 7, 0.3f},
      {"X", 0.0f, 26, 1, 0.0f},   {"h", 0.0f, 26, 14, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strokeHitFactor(c.key, c.r, c.combatStr, c.foeCombatStr), c.factor)
        << c.key << " r " << c.r << " " << c.combatStr << " vs " << c.foeCombatStr;
  }
}

TEST(Stroke, DamageOfHeadBodyAndLegBlows) {
  // A hero of 26 with experience 5 (fightSkill 21.0) against 14 rolls nearest(1300 RND - 119).
  struct Case {
    float rnd, hitFactor;
    int16_t damage;
  };
  // The figures fit dividing the roll by 100 with the fraction cut off, then applying the hit
  // factor and rounding down. The highest roll, 1181, becomes 11, so a head blow gives 22 rather
  // than 23 and a leg blow 3.3, thus 3. The lowest, -119, becomes -1, and 0.3 of that rounds down
  // to -1.
  const Case cases[] = {
      {0.0f, 2.0f, -2},        {0.0f, 0.3f, -1},       {0.5f, 2.0f, 10},
      {0.5f, 1.0f, 5},         {0.5f, 0.3f, 1},        {kLargestRnd, 2.0f, 22},
      {kLargestRnd, 1.0f, 11}, {kLargestRnd, 0.3f, 3}, {0.05f, 1.0f, 0},  // -54 truncates to 0
  };
  Game g = heroFightingAnOrc();
  // strokeDamage is called directly here, so the skill that AwaitAction would have worked out is
  // set by hand.
  g.fightSkill = 13.049014f * std::log(5.0f);
  for (const Case& c : cases) {
    g.hitFactor = c.hitFactor;
    EXPECT_EQ(strokeDamage(g, c.rnd), c.damage) << c.rnd << " x " << c.hitFactor;
  }
}

// Experience starts at 5 and the foe is worth 7: a kill gives all of it (12), a foe that exhausts
// itself only 3 (8), the half with its fraction dropped. Retreat adds 10 stamina and no
// experience.
TEST(FightEnding, EachEndingSetsTheGameAndSaysWhereToGoOn) {
  struct Case {
    const char* what;
    FightState ending;
    Next next;
    Message message;
    double heldSeconds;
    int16_t stamina;
    float experience;
  };
  const Case cases[] = {
      {"won", FightState::Won, Next::NextTurn, {24, 4, "You killed the ORC"}, 3, 100, 12},
      {"foe exhausted",
       FightState::FoeExhausted,
       Next::NextTurn,
       {25, 4, "... using its last energy in the attempt"},
       3,
       100,
       8},
      {"retreat",
       FightState::Retreated,
       Next::ReadDirection,
       {24, 4, "Wisely done ARN, oh mighty WARRIOR.  Which way now?"},
       0,
       110,
       5},
      {"spell won", FightState::SpellWon, Next::NextTurn, {24, 4, ""}, 0, 100, 5},
      {"hero dead", FightState::HeroDead, Next::CharacterDeath, {24, 4, ""}, 0, 100, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FightConsole screen("");
    Game g = heroFightingAnOrc();
    g.foeXp = 7;
    g.foeStaggering = 1;
    EXPECT_EQ(runFight(g, c.ending), c.next);
    EXPECT_EQ(g.foeStaggering, 0);
    EXPECT_EQ(g.stamina, c.stamina);
    EXPECT_EQ(g.experience, c.experience);
    // For these two endings the message in the table is only a filler, and inCombat is not
    // checked.
    if (c.ending != FightState::SpellWon && c.ending != FightState::HeroDead) {
      EXPECT_EQ(g.inCombat, 0);
      EXPECT_TRUE(screen.shown(c.message.row, c.message.col, c.message.text));
      if (c.heldSeconds > 0) {
        EXPECT_GT(screen.heldFor(c.message.row, c.message.col, c.message.text), c.heldSeconds - 1);
      }
    }
  }
}

// In the other order 150 would rise to 160 and be cut to 113, losing the bonus.
TEST(Fight, RetreatDrawsThePanelBeforeTheStaminaBonus) {
  FightConsole screen("R");
  Game g = heroFightingAnOrc();
  g.stamina = 150;
  EXPECT_EQ(runFight(g, FightState::Surprised), Next::ReadDirection);
  EXPECT_EQ(g.stamina, 113 + 10);  // the WARRIOR's limit, then the 10
  EXPECT_EQ(g.inCombat, 0);
}

// The empty script also shows that the opening waits for no key. With 20000 openings one standard
// deviation is about 0.35 points, so 1.5 allows a little over four.
TEST(Fight, OpeningSurprisesTheFoeSixTimesInTen) {
  FightConsole screen("");
  console::seedRandom(9);
  constexpr int kOpenings = 20000;
  int surprised = 0;
  for (int k = 0; k < kOpenings; ++k) {
    Game g = heroFightingAnOrc();
    const FightState next = fightStep(g, FightState::Opening);
    ASSERT_TRUE(next == FightState::Surprised || next == FightState::FoeTurn);
    surprised += next == FightState::Surprised;
  }
  EXPECT_NEAR(100.0 * surprised / kOpenings, 60.0, 1.5);
}

}  // namespace
}  // namespace game
