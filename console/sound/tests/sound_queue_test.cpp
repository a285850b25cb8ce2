#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/keyboard.h"
#include "console/core/program_end.h"
#include "console/program/start_state.h"
#include "console/sound/sound.h"
#include "console/sound/sound_entry.h"
#include "console/testing/testing.h"

namespace console {
namespace {

constexpr const char* kStartTune =
    "mbt100l4o2mla.b-8a8b-8o3c.fp8o2f.g8f8g8a8b-8a8gp8t100l4o2mla.b-8a8b-8o3c.fp8o2a.g8f8g8ffp8";
constexpr double kMicro = 1.5e-6;  // waits end on the first whole microsecond after an entry

double unitSeconds(double units) { return units / sound::kUnitsPerSecond; }

void pass(double seconds) {
  backend().waitUntil(backend().nowMicros() + static_cast<int64_t>(seconds * 1e6), false);
}

double now() { return backend().nowMicros() / 1e6; }

// Of this process's own: another user's run may have left one in the shared temporary directory,
// which this one may neither replace nor remove.
std::string breakSoundFile() {
  return ::testing::TempDir() + "sound_queue_break_" + std::to_string(::getpid()) + ".wav";
}

class SoundQueue : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("ISKARN_SOUND_FILE"); }
  void TearDown() override {
    sound::shutdown();
    std::remove(breakSoundFile().c_str());
  }
};

TEST_F(SoundQueue, ForegroundToneReturnsAsItStartsAndTheNextWaitsForIt) {
  testing::ScriptedConsole console("");
  tone(37, 20);
  EXPECT_EQ(now(), 0.0);
  tone(37, 20);  // 640 units, about 1.1 s
  EXPECT_NEAR(now(), unitSeconds(640), kMicro);
  EXPECT_NEAR(now(), 1.1, 0.01);
  tone(37, 20);
  EXPECT_NEAR(now(), unitSeconds(1280), kMicro);
}

TEST_F(SoundQueue, TicksRoundToTheNearestUnit) {
  struct Case {
    float ticks;
    int units;
  } cases[] = {{0.4f, 13},        {0.5f, 16},       {0.9f, 29},       {4.0f, 128},
               {1.0f / 64, 1},    {0.01f, 0},       {20.0f, 640},     {2047.9f, 65533},
               {2047.99f, 65535}, {2048.0f, 65535}, {65535.5f, 65535}};
  for (const Case& c : cases) {
    testing::ScriptedConsole console("");
    tone(100, c.ticks);
    tone(100, 1);
    EXPECT_NEAR(now(), unitSeconds(c.units), kMicro) << c.ticks;
    sound::shutdown();
  }
}

TEST_F(SoundQueue, TheBellIsFourTicksLong) {
  const std::pair<const char*, void (*)()> bells[] = {
      {"beep", [] { beep(); }},
      {"code 7", [] { printText("\a"); }},
  };
  for (const auto& [name, ring] : bells) {
    testing::ScriptedConsole console("");
    ring();
    EXPECT_EQ(now(), 0.0) << name;
    tone(100, 1);
    EXPECT_NEAR(now(), unitSeconds(128), kMicro) << name;
    EXPECT_EQ(testing::rowText(1), std::string(80, ' ')) << name;
    EXPECT_EQ(cursorCol(), 1) << name;
    sound::shutdown();
  }
}

TEST_F(SoundQueue, BackgroundWaitsOnlyWhileTwoHundredFiftySixEntriesWait) {
  testing::ScriptedConsole console("");
  playTune("mb");
  // The first tone sounds at once and 256 more wait; each further one waits for a start.
  for (int k = 1; k <= 300; ++k) {
    tone(200, 10);
    const double expected = k <= 257 ? 0 : unitSeconds(320.0 * (k - 257));
    ASSERT_NEAR(now(), expected, kMicro) << "tone " << k;
  }
}

TEST_F(SoundQueue, ForegroundWaitsForEveryEarlierEntry) {
  testing::ScriptedConsole console("");
  playTune("mb t120 o2 l4 ml a a");
  EXPECT_EQ(now(), 0.0);
  playTune("mf a");
  EXPECT_NEAR(now(), unitSeconds(2 * 291), kMicro);
  playTune("a");
  EXPECT_NEAR(now(), unitSeconds(3 * 291), kMicro);
}

TEST_F(SoundQueue, TonesAfterTheStartTuneReturnAtOnce) {
  testing::ScriptedConsole console("");
  playTune(kStartTune);
  for (int i = 0; i < 10; ++i) tone(800, 4);
  beep();
  EXPECT_EQ(now(), 0.0);
}

TEST_F(SoundQueue, ToneOfNoDurationEmptiesTheQueue) {
  testing::ScriptedConsole console("");
  playTune("mb t120 o2 l4 ml aaaa");
  pass(0.1);
  tone(37, 0);
  // Nothing is left before it, so a foreground note returns at once.
  playTune("mf ml a");
  EXPECT_NEAR(now(), 0.1, kMicro);
  playTune("a");
  EXPECT_NEAR(now(), 0.1 + unitSeconds(291), kMicro);
}

TEST_F(SoundQueue, ResetProgramSilencesTheTuneAndRestoresTheDefaults) {
  testing::ScriptedConsole console("");
  playTune(kStartTune);
  pass(2);
  resetProgram();
  // Foreground, tempo 120, normal: the note returns once sounded (254), the next after 290.
  playTune("a");
  EXPECT_NEAR(now(), 2 + unitSeconds(254), kMicro);
  playTune("a");
  EXPECT_NEAR(now(), 2 + unitSeconds(290 + 254), kMicro);
}

TEST_F(SoundQueue, BadArgumentsAreIllegalFunctionCalls) {
  const std::pair<const char*, void (*)()> calls[] = {
      {"tone(36, 1)", [] { tone(36, 1); }},
      {"tone(32768, 1)", [] { tone(32768, 1); }},
      {"tone(37, -1)", [] { tone(37, -1); }},
      {"tone(37, 65536)", [] { tone(37, 65536); }},
      {"tone(37, NaN)", [] { tone(37, std::nanf("")); }},
      {"tone(20, 0)", [] { tone(20, 0); }},
      {"playTune C-", [] { playTune("o2c-"); }},
      {"playTune X", [] { playTune("x"); }},
      {"playTune T300", [] { playTune("t300a"); }},
  };
  for (const auto& [name, call] : calls) {
    testing::ScriptedConsole console("");
    try {
      call();
      ADD_FAILURE() << name << " was accepted";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.kind, ProgramEnd::Kind::fatal) << name;
      EXPECT_EQ(end.text, "Illegal function call") << name;
    }
    sound::shutdown();
  }
}

TEST_F(SoundQueue, AMalformedTunePlaysUpToItsFault) {
  testing::ScriptedConsole console("");
  try {
    playTune("o2 a C- b");
    ADD_FAILURE() << "accepted";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.text, "Illegal function call");
    EXPECT_NE(end.where.find("C-"), std::string::npos) << end.where;
  }
  EXPECT_NEAR(now(), unitSeconds(254), kMicro);  // the A sounded, in foreground
}

// A terminal-like console whose time the test drives: it says it runs on real time, so sound
// waits collect keys; one key arrives at a set time. Its sound goes to a file so that it plays on
// this clock.
class KeyAtTime final : public Backend {
 public:
  KeyAtTime(int64_t keyAt, std::string key) : keyAt_(keyAt), key_(std::move(key)) {}
  DisplayKind displayKind() const override { return DisplayKind::colour80; }
  void present(const ScreenStore&) override {}
  void collectKeys(KeyQueue& keys) override {
    if (!delivered_ && now_ >= keyAt_) {
      delivered_ = true;
      keys.push(key_);
    }
  }
  void discardInput() override {}
  int64_t nowMicros() override { return now_; }
  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    if (wakeOnKey && !delivered_ && keyAt_ < deadline) deadline = std::max(now_, keyAt_);
    now_ = std::max(now_, deadline);
  }
  void finish(const ScreenStore&, bool) override {}
  void restoreAfterFailedHandOver() override {}
  bool usesVirtualTime() const override { return false; }
  SoundRoute soundRoute() const override { return SoundRoute::device; }

 private:
  int64_t now_ = 0;
  int64_t keyAt_;
  std::string key_;
  bool delivered_ = false;
};

void installKeyAtTime(int64_t keyAt, const std::string& key) {
  setenv("ISKARN_SOUND_FILE", breakSoundFile().c_str(), 1);
  installBackend(std::make_unique<KeyAtTime>(keyAt, key));
  resetConsoleForStart(true);
}

TEST_F(SoundQueue, BreakKeyWhileAToneWaitsEndsTheProgram) {
  struct Case {
    const char* key;
    bool ends;
  } cases[] = {{"\x03", true}, {"x", false}};
  for (const Case& c : cases) {
    installKeyAtTime(500000, c.key);
    tone(37, 20);
    try {
      tone(37, 20);
      EXPECT_FALSE(c.ends) << "the break key did not end the program";
      EXPECT_NEAR(now(), unitSeconds(640), kMicro);
      EXPECT_EQ(pollKey(), c.key);  // the key waits in the type-ahead
    } catch (const ProgramEnd& end) {
      EXPECT_TRUE(c.ends) << "ended by " << c.key;
      EXPECT_EQ(end.kind, ProgramEnd::Kind::exit);
      EXPECT_EQ(now(), 0.5);
      EXPECT_EQ(testing::rowText(2), "*Break*" + std::string(73, ' '));
      EXPECT_EQ(cursorRow(), 3);
      // The sound stopped: nothing is left for a foreground tone to wait for.
      tone(37, 1);
      EXPECT_EQ(now(), 0.5);
    }
    sound::shutdown();
  }
}

// The terminal notes each key's press as it reads it, even in a wait that only watches the
// clock, and hands the key to the type-ahead at the next poll: the break key silences the sound
// when it is read, and handing it over later stops nothing.
TEST_F(SoundQueue, BreakKeyStopsTheSoundWhenReadNotWhenHandedOver) {
  testing::ScriptedConsole console("");
  tone(37, 20);
  pass(0.5);
  notePressed("\x03");
  tone(37, 20);  // nothing sounds any more: it starts at once
  EXPECT_EQ(now(), 0.5);
  typeAhead().store("\x03");
  tone(37, 20);  // waits for the whole of the second tone
  EXPECT_NEAR(now(), 0.5 + unitSeconds(640), kMicro);
  EXPECT_EQ(pollKey(), "\x03");
}

TEST_F(SoundQueue, BreakKeyMetWhilePollingDoesNotEndALaterWait) {
  installKeyAtTime(0, "\x03");
  EXPECT_EQ(pollKey(), "\x03");
  tone(37, 20);
  tone(37, 20);
  EXPECT_NEAR(now(), unitSeconds(640), kMicro);
}

}  // namespace
}  // namespace console
