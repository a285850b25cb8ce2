/*
 * Checks key polling, the clock, the random generator and whole-number rounding against a scripted
 * console. Each test builds a ScriptedConsole first, whose script supplies the keys and whose
 * virtual time the waits move forward. Library errors arrive as ProgramEnd exceptions, which the
 * tests catch to look at the kind or text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "console/console.h"
#include "console/core/keyboard.h"
#include "console/testing/testing.h"

namespace console {
namespace {

using testing::ScriptedConsole;

TEST(Keyboard, PollDeliversScriptedKeysInOrderAndWaitsTakeVirtualTime) {
  ScriptedConsole scripted("ab{wait 2}c");
  EXPECT_EQ(pollKey(), "a");
  EXPECT_EQ(pollKey(), "b");
  EXPECT_EQ(pollKey(), "");  // the player waits two seconds before pressing c
  EXPECT_EQ(pollKey(), "");
  int polls = 0;
  std::string key;
  while ((key = pollKey()).empty()) {
    // pollKey returns an empty string instead of waiting, so the loop needs this call to let the
    // scripted two seconds pass.
    waitForKeyOrSecond();
    ++polls;
  }
  EXPECT_EQ(key, "c");
  EXPECT_LE(polls, 4);
  EXPECT_NEAR(scripted.elapsedSeconds(), 2.0, 0.001);
  // With the script used up, a further poll must throw rather than return an empty key.
  try {
    pollKey();
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, ProgramEnd::Kind::scriptEnded);
  }
}

TEST(Keyboard, FlushUpcaseAndTypeAheadLimit) {
  ScriptedConsole scripted("x");
  EXPECT_EQ(upcaseKey("q"), "Q");
  EXPECT_EQ(pollKey(), "x");
  // Pushes a to t, twenty keys, of which a to o are kept.
  for (int i = 0; i < 20; ++i) typeAhead().push(std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(typeAhead().size(), 15u);  // keys beyond the fifteenth are lost
  EXPECT_EQ(pollKey(), "a");
  flushKeys();
  EXPECT_TRUE(typeAhead().empty());
}

TEST(Clock, RoundsHundredthsAndCountsSeconds) {
  ScriptedConsole scripted("");
  EXPECT_EQ(clockText(), "00:00:00");
  setClock("00:00:01");
  EXPECT_EQ(clockSeconds(), 1.0f);
  // 2.5 seconds later: 3.5 seconds past midnight rounds to four.
  while (scripted.elapsedSeconds() < 2.5) waitForSecond();
  EXPECT_NEAR(scripted.elapsedSeconds(), 2.5, 0.001);
  EXPECT_EQ(clockText(), "00:00:04");
  EXPECT_EQ(clockSeconds(), 4.0f);
  // Full stops as separators and single digits are accepted too.
  setClock("0.0.59");
  while (clockSeconds() < 60.0f) waitForSecond();
  EXPECT_EQ(clockText(), "00:01:00");  // 59.5 seconds: no mixing of minutes and seconds
  setClock("23:59:59");
  waitForSecond();
  EXPECT_EQ(clockText(), "00:00:00");  // the clock wraps at midnight
}

TEST(Clock, MalformedTimesAreIllegal) {
  ScriptedConsole scripted("");
  // Hour, minute and second are each one past their limit in turn, followed by texts of the wrong
  // shape.
  for (const char* bad : {"24:00:00", "00:60:00", "00:00:60", "1:2", "aa:bb:cc", "001:02:03", ""}) {
    try {
      setClock(bad);
      // Records the failure and lets the loop go on to the remaining texts.
      ADD_FAILURE() << bad;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.text, "Illegal function call") << bad;
    }
  }
}

std::vector<float> draws(int n) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) out.push_back(random());
  return out;
}

TEST(Random, SeedRepeatsFromTheStartStateOnly) {
  ScriptedConsole first("");
  seedRandom(1);
  const auto a = draws(50);
  seedRandom(1);
  const auto b = draws(50);  // a later reseed in the same run gives another sequence
  // Equal sequences below require a new console to put the generator back in its start state, as
  // seedRandom replaces only half of it.
  ScriptedConsole second("");
  seedRandom(1);
  const auto c = draws(50);
  EXPECT_EQ(a, c);
  EXPECT_NE(a, b);
  // The two ends of the accepted seed range must not raise an overflow.
  seedRandom(-32768);
  seedRandom(32767);
  for (float x : draws(10000)) {
    ASSERT_GE(x, 0.0f);
    ASSERT_LT(x, 1.0f);
    // A draw is a 24-bit whole number divided by 16777216, so multiplying back must give a whole
    // number exactly.
    ASSERT_EQ(x * 16777216.0f, std::floor(x * 16777216.0f));
  }
}

TEST(Random, IsRoughlyUniform) {
  ScriptedConsole scripted("");
  int buckets[10] = {};
  // A draw stays below 1, so the index runs from 0 to 9.
  for (float x : draws(100000)) ++buckets[static_cast<int>(x * 10)];
  for (int count : buckets) EXPECT_NEAR(count, 10000, 500);
}

TEST(Whole, RoundsHalfAwayAndOverflows) {
  ScriptedConsole scripted("");
  EXPECT_EQ(toWhole(2.5), 3);
  EXPECT_EQ(toWhole(-2.5), -3);
  EXPECT_EQ(toWhole(0.5), 1);
  EXPECT_EQ(toWhole(0.49), 0);
  // The range applies after rounding: 32767.4 becomes 32767 and passes, while 32767.5 becomes
  // 32768 and overflows.
  EXPECT_EQ(toWhole(32767.4), 32767);
  EXPECT_EQ(toWhole(-32768.4), -32768);
  for (double bad : {32767.5, -32768.5, 1e9}) {
    try {
      toWhole(bad);
      ADD_FAILURE() << bad;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.text, "Overflow");
    }
  }
  // Holds only while ISKARN_FREE_MEMORY is unset or empty, because a console on virtual time reads
  // it.
  EXPECT_EQ(freeMemory(), 65535);
}

}  // namespace
}  // namespace console
