// The scripted console replaying recordings: recorded keys arrive at their moment of the program's
// clock (never earlier, time never back), all the keys of one moment together, during a wait for
// the sound as well; a recording names its programs and the clock they start at, and what a
// program read ahead goes on to the next one at a hand-over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/keyboard.h"
#include "console/core/program_end.h"
#include "console/testing/testing.h"

namespace console {
namespace {

using testing::ScriptedConsole;

// A key wait of the programs: poll, and sleep until a key or the next second.
std::string waitForKey() {
  for (;;) {
    std::string key = pollKey();
    if (!key.empty()) return key;
    waitForKeyOrSecond();
  }
}

int64_t now() { return backend().nowMicros(); }

// Takes keys until the script ends the program; how it ended, and how many keys came first.
ProgramEnd runToEnd(int* keys = nullptr) {
  for (int taken = 0;; ++taken) {
    try {
      waitForKey();
    } catch (const ProgramEnd& end) {
      if (keys) *keys = taken;
      return end;
    }
  }
}

class ScriptPlayerTest : public ::testing::Test {
 protected:
  testing::FreshProgramEnvironment environment_;
};

TEST_F(ScriptPlayerTest, RecordedKeysArriveAtTheirMomentAndTimeNeverRunsBack) {
  ScriptedConsole console("{at 2.500007}a{at 3}b{at 1}c");
  EXPECT_EQ(pollKey(), "");
  EXPECT_EQ(pollKey(), "");  // polls alone let no recorded time pass
  EXPECT_EQ(now(), 0);
  EXPECT_EQ(waitForKey(), "a");
  // The wait ended at the key's moment, not at the second after it; taking it took 1 us.
  EXPECT_EQ(now(), 2500008);
  EXPECT_EQ(waitForKey(), "b");
  EXPECT_EQ(now(), 3000001);
  // c's moment was past when b came: it came with b, and time stayed where it was.
  EXPECT_EQ(typeAhead().size(), 1u);
  EXPECT_EQ(pollKey(), "c");
  EXPECT_EQ(now(), 3000001);
}

// A {wait S} of any length passes at once while the program only waits for a key; a program that
// looks at the clock between its waits (a timed prompt) still sees every second of it.
TEST_F(ScriptPlayerTest, AWaitPassesInOneStepUnlessTheProgramWatchesTheClock) {
  struct Case {
    const char* script;
    bool watchesClock;
    int64_t keyAt;  // the moment the key came
    int waits;      // the program's waits before it came
  };
  const Case cases[] = {
      {"{wait 9223372036854}x", false, int64_t{1} << 62, 2},  // virtual time ends there
      {"{wait 100000.25}x", false, 100000250000, 2},
      {"{wait 3.25}x", true, 3250000, 4},  // 0.5, 1.5, 2.5 (the second's changes), 3.25
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScriptedConsole console(c.script);
    int waits = 0;
    std::string key;
    while ((key = pollKey()).empty()) {
      if (c.watchesClock) clockSeconds();
      waitForKeyOrSecond();
      ASSERT_LT(++waits, 1000);
    }
    EXPECT_EQ(key, "x");
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(now(), c.keyAt);
  }
}

TEST_F(ScriptPlayerTest, KeysOfOneMomentEnterTogetherAndAFlushThrowsThemAllAway) {
  // a and b came in one look at the keyboard; c at the program's next look, a microsecond on.
  ScriptedConsole console("{at 1}a{at 1}b{at 1.000001}c{at 1.000001}d");
  EXPECT_EQ(waitForKey(), "a");
  EXPECT_EQ(typeAhead().size(), 1u);  // b waits in the type-ahead
  flushKeys();
  EXPECT_EQ(pollKey(), "c");
  EXPECT_EQ(pollKey(), "d");
  // A plain script's keys still come one to an empty poll.
  ScriptedConsole plain("xy");
  EXPECT_EQ(pollKey(), "x");
  flushKeys();
  EXPECT_EQ(pollKey(), "y");
}

TEST_F(ScriptPlayerTest, ARecordedBreakStopsTheSoundWhereItArrived) {
  constexpr const char* kLongTune = "mf t120 l1 o2 c c c";  // three notes of two seconds
  {
    ScriptedConsole console("{at 0.75}{Break}");
    try {
      playTune(kLongTune);
      ADD_FAILURE() << "the tune played to its end";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.kind, ProgramEnd::Kind::exit);
    }
    EXPECT_EQ(now(), 750001);
  }
  {
    // A recorded key that is no break waits in the type-ahead while the tune goes on.
    ScriptedConsole console("{at 0.75}x");
    playTune(kLongTune);
    EXPECT_EQ(typeAhead().size(), 1u);
    EXPECT_GT(now(), 3999000);
    EXPECT_EQ(pollKey(), "x");
  }
  {
    // The scripted player's own break is pressed at the next empty poll, after the tune.
    ScriptedConsole console("{Break}");
    playTune(kLongTune);
    EXPECT_TRUE(typeAhead().empty());
    EXPECT_EQ(pollKey(), "\x03");
  }
}

TEST_F(ScriptPlayerTest, ARecordingNamesItsProgramAndTheTimeOfDayItStarted) {
  {
    ScriptedConsole console("{# a recording}\n{program ISKARN30}{clock 13:45:12.34}\n{at 1}x",
                            DisplayKind::colour80, "ISKARN30");
    EXPECT_EQ(clockText(), "13:45:12");
    backend().waitUntil(660000, false);
    EXPECT_EQ(clockText(), "13:45:13");  // 12.34 + 0.66 s: the hundredths count too
    EXPECT_EQ(waitForKey(), "x");
  }
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"{program ISKARN01}{clock 10:00:00}{at 0}x",
       "the run parts from the recording at line 1: {program ISKARN01} starts there, but "
       "ISKARN30 has started"},
      {"{program ISKARN30}\n{at 0}x\n{program ISKARN01}{at 0}y",
       "the run parts from the recording at line 3: {program ISKARN01} starts there, but "
       "ISKARN30 is still running"},
      {"x{clock 10:00:00}", "{clock 10:00:00.00} at line 1 does not follow {program NAME}"},
      {"{program ISKARN30}\n{at 1}{dump}", "{at S} at line 2 is not followed by a key"},
  };
  for (const Case& c : cases) {
    ScriptedConsole console(c.script, DisplayKind::colour80, "ISKARN30");
    const ProgramEnd end = runToEnd();
    EXPECT_EQ(end.kind, ProgramEnd::Kind::scriptError) << c.script;
    EXPECT_NE(end.text.find(c.message), std::string::npos) << end.text;
  }
}

TEST_F(ScriptPlayerTest, TheEndOfARecordingSaysWhereItStopped) {
  struct Case {
    const char* script;
    ProgramEnd::Kind kind;
    const char* message;
  } cases[] = {
      {"{program ISKARN01}\n{at 0}A\n{at 0.5}B\n", ProgramEnd::Kind::scriptEnded,
       "key script ended: ISKARN01 waits for a key after line 3, the end of the recording"},
      // Cut inside a token, or between a moment and its key: the same end.
      {"{program ISKARN01}\n{at 0}A\n{at 0.5}B\n{at 0.7", ProgramEnd::Kind::scriptEnded,
       "key script ended: ISKARN01 waits for a key after line 3, the end of the recording"},
      {"{program ISKARN01}\n{at 0}A\n{at 0.3}B\n{at 0.5}", ProgramEnd::Kind::scriptEnded,
       "key script ended: ISKARN01 waits for a key after line 4, the end of the recording"},
      // A plain script says no more than it always did, and one cut inside a token is malformed.
      {"AB", ProgramEnd::Kind::scriptEnded, "key script ended"},
      {"AB{Ent", ProgramEnd::Kind::scriptError,
       "key script: malformed token an unfinished token {Ent"},
  };
  for (const Case& c : cases) {
    ScriptedConsole console(c.script, DisplayKind::colour80, "ISKARN01");
    int keys = 0;
    const ProgramEnd end = runToEnd(&keys);
    EXPECT_EQ(keys, 2) << c.script;
    EXPECT_EQ(end.kind, c.kind) << c.script;
    EXPECT_EQ(end.text, c.message) << c.script;
  }
}

TEST_F(ScriptPlayerTest, WhatAProgramReadAheadGoesOnToTheNextOne) {
  // The first program reads the marker of the next while it looks for keys of the same moment.
  const std::string recording =
      "{program launcher}{clock 08:00:00}\n{at 0.2}{Enter}\n{program ISKARN01}{clock 08:00:01}\n"
      "{at 0.3}A\n";
  const size_t rest = recording.find("{clock 08:00:01}");
  {
    ScriptedConsole launcher(recording.substr(0, rest), DisplayKind::colour80, "launcher");
    EXPECT_EQ(waitForKey(), "\r");
    backend().finish(screenStore(), true);
    EXPECT_STREQ(std::getenv("ISKARN_SCRIPT_CARRY"), "{program ISKARN01}");
    EXPECT_STREQ(std::getenv("ISKARN_SCRIPT_STATE"), "3 recording");
  }
  {
    ScriptedConsole menu(recording.substr(rest) + "{program ISKARN30}", DisplayKind::colour80,
                         "ISKARN01");
    EXPECT_EQ(std::getenv("ISKARN_SCRIPT_CARRY"), nullptr);  // taken, not handed on twice
    EXPECT_EQ(clockText(), "08:00:01");
    EXPECT_EQ(waitForKey(), "A");
    EXPECT_EQ(now(), 300001);
    // Lines go on counting from where the program before stopped.
    const ProgramEnd end = runToEnd();
    EXPECT_NE(end.text.find("at line 5: {program ISKARN30}"), std::string::npos) << end.text;
  }
}

}  // namespace
}  // namespace console
