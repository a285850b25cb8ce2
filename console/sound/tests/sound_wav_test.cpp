/*
 * Plays sounds through the console into a WAV file, reads it back and checks the pitch and length
 * of each stretch of square wave or silence. The fixture names the file in an environment variable
 * before a test makes any sound. A test then queues sounds, lets the clock run with pass(), and
 * calls recorded(), which ends the run and returns the samples for expectStretches(). Lengths are
 * given in sound units, about 582.6 a second or 75.7 samples each.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/sound/sound.h"
#include "console/sound/sound_entry.h"
#include "console/sound/tests/sound_wav_reader.h"
#include "console/testing/testing.h"

namespace console {
namespace {

using sound::testing::readWav;
using sound::testing::SoundRun;
using sound::testing::splitByPitch;

constexpr const char* kStartTune =
    "mbt100l4o2mla.b-8a8b-8o3c.fp8o2f.g8f8g8a8b-8a8gp8t100l4o2mla.b-8a8b-8o3c.fp8o2a.g8f8g8ffp8";

// Moves the backend's clock on without waking for keys, which gives queued background sound its
// time to play.
void pass(double seconds) {
  backend().waitUntil(backend().nowMicros() + static_cast<int64_t>(seconds * 1e6), false);
}

// What a recording should hold: a stretch of the pitch (0: silence) lasting `units`.
struct Stretch {
  int hz;
  // Fractional because a stop can fall inside a unit.
  double units;
};

std::string describe(const std::vector<SoundRun>& runs) {
  std::ostringstream out;
  for (const SoundRun& run : runs) {
    // Turns samples back into units, so a failure can be compared with the expected list directly.
    out << "[" << run.hz << " Hz, " << run.length / sound::kSamplesPerUnit << " units] ";
  }
  return out.str();
}

// Every stretch within one sample of its length (the file carries fractions between entries) and
// within 1 % of its pitch.
void expectStretches(const std::vector<int16_t>& samples, const std::vector<Stretch>& expected,
                     bool prefixOnly = false) {
  std::vector<int> pitches;
  for (const Stretch& stretch : expected) pitches.push_back(stretch.hz);
  // The splitter needs the expected pitches to find the borders. It returns one run for each of
  // them, plus one of -1 Hz if samples are left over.
  std::vector<SoundRun> runs = splitByPitch(samples, pitches);
  // Drops that leftover run when only the beginning matters; otherwise it makes the count below
  // differ and the check fail.
  if (prefixOnly) runs.resize(std::min(runs.size(), expected.size()));
  ASSERT_EQ(runs.size(), expected.size()) << describe(runs);
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(runs[i].length), expected[i].units * sound::kSamplesPerUnit,
                1.0)
        << "stretch " << i << ": " << describe(runs);
    EXPECT_NEAR(runs[i].hz, expected[i].hz, expected[i].hz * 0.01)
        << "stretch " << i << ": " << describe(runs);
  }
}

// Seven entries, 2091 units or about 3.6 seconds. Legato leaves no gaps between the notes, so the
// only silence is the rest at the end.
const std::vector<Stretch> kStartTuneFirstPhrase = {{440, 523}, {466, 174}, {440, 174}, {466, 174},
                                                    {523, 523}, {699, 349}, {0, 174}};

class SoundFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name of this process's own: another user's run may have left a file of the same test
    // in the shared temporary directory, which this one may neither replace nor remove.
    path_ = ::testing::TempDir() + "sound_wav_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    std::remove(path_.c_str());
    // Has to be set before the first sound, which is when the file is opened.
    setenv("ISKARN_SOUND_FILE", path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ISKARN_SOUND_FILE");
    std::remove(path_.c_str());
  }

  // The program run ends: the file is completed and read back.
  std::vector<int16_t> recorded() {
    // The shutdown must come before the reading: the header holds its final sizes only once the
    // file is closed, and readWav() reports sizes that don't match.
    sound::shutdown();
    const sound::testing::WavRecording wav = readWav(path_);
    // Cannot be an ASSERT, which returns without a value and so needs a void function.
    EXPECT_EQ(wav.problem, "");
    return wav.samples;
  }

  std::string path_;
};

TEST_F(SoundFile, NotesTonesAndTheBellAsSquareWavesOfTheirPitchAndLength) {
  testing::ScriptedConsole console("");
  // The last "c" is staccato, which gives 218 and 72 where the normal notes before it give 254 and
  // 36.
  playTune("t120 o2 l4 a b- o3 c ms c mn");
  // A tick is 32 units, so 0.4 ticks is 12.8 and rounds to 13. The "p64" rests, 291 * 4 / 64 = 18
  // units, keep the tones apart.
  tone(40, 0.4f);  // the game's shortest tones still sound
  playTune("p64");
  tone(737, 0.5f);
  playTune("p64");
  beep();
  playTune("p64");
  printText("\a");
  playTune("p64");
  // Calls return when the last entries have yet to play; a second covers the bell's 128 units and
  // the rest's 18.
  pass(1);
  expectStretches(recorded(), {{440, 254},
                               {0, 36},
                               {466, 254},
                               {0, 36},
                               {523, 254},
                               {0, 36},
                               {523, 218},
                               {0, 72},
                               {40, 13},
                               {0, 18},
                               {737, 16},
                               {0, 18},
                               {800, 128},
                               {0, 18},
                               {800, 128},
                               {0, 18}});
}

TEST_F(SoundFile, TheStartTuneThenTonesQueuedBehindIt) {
  testing::ScriptedConsole console("");
  playTune(kStartTune);
  tone(1000, 4);
  // The tune and the tone take 8317 units, about 14.3 seconds, so both finish within this wait.
  pass(20);
  const std::vector<int16_t> samples = recorded();
  std::vector<Stretch> heard = kStartTuneFirstPhrase;
  const std::vector<Stretch> secondPhrase = {{349, 523}, {392, 174}, {349, 174},
                                             {392, 174}, {440, 174}, {466, 174},
                                             {440, 174}, {392, 349}, {0, 174}};
  const std::vector<Stretch> lastPhrase = {{440, 523}, {392, 174}, {349, 174}, {392, 174},
                                           {349, 349}, {349, 349}, {0, 174}};
  heard.insert(heard.end(), secondPhrase.begin(), secondPhrase.end());
  heard.insert(heard.end(), kStartTuneFirstPhrase.begin(), kStartTuneFirstPhrase.end());
  heard.insert(heard.end(), lastPhrase.begin(), lastPhrase.end());
  heard.push_back({1000, 128});
  // Each of the 31 stretches may be a sample off, so the check of the total size below is what
  // catches rounding errors that add up from entry to entry.
  expectStretches(samples, heard);
  // The tone sounds right after the tune's 8189 units, as the file's last 128 units.
  EXPECT_NEAR(static_cast<double>(samples.size()), (8189 + 128) * sound::kSamplesPerUnit, 1.0);
}

TEST_F(SoundFile, SoundStopsAtOnce) {
  // One second is 582.6 units: the first note and the start of the second.
  const std::vector<Stretch> kCutAtOneSecond = {{440, 523}, {466, sound::kUnitsPerSecond - 523}};
  // In the first three cases the sound is cut at one second, 59.6 units into the second note. The
  // last case is the control: an ordinary key leaves the tune playing.
  struct Case {
    const char* name;
    const char* script;
    std::function<void()> after;
    std::vector<Stretch> heard;
  } cases[] = {
      {"the break key", "{wait 1}{Break}", [] {}, kCutAtOneSecond},
      {"tone of 0 ticks", "{wait 1}x", [] { tone(100, 0); }, kCutAtOneSecond},
      {"resetProgram", "{wait 1}x", [] { resetProgram(); }, kCutAtOneSecond},
      {"nothing", "{wait 1}x", [] {}, kStartTuneFirstPhrase},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptedConsole console(c.script);
    playTune(kStartTune);
    // The script delivers its key after one second, so this loop ends with the first note over and
    // the second sounding.
    std::string key;
    while ((key = pollKey()).empty()) waitForKeyOrSecond();
    c.after();
    pass(4.5);
    // A stopped recording must match to its last sample, so any sound after the cut fails. The
    // control has 7 stretches and the tune plays on past them, so there only the beginning is
    // compared.
    expectStretches(recorded(), c.heard, c.heard.size() > 2);
  }
}

TEST_F(SoundFile, ResetProgramMidTuneThenTheDefaults) {
  testing::ScriptedConsole console("");
  playTune(kStartTune);
  // Two seconds are 1165.2 units. The first four notes take 523 + 3 * 174 = 1045, which leaves
  // 120.2 units of the fifth before the reset cuts it.
  pass(2);
  resetProgram();
  pass(0.5);
  // With the tune's own settings this would be a legato 440 Hz note of 349 units; the defaults
  // give 1760 Hz for 254 units and then 36 of silence.
  playTune("a");  // octave 4, tempo 120, normal
  pass(1);
  std::vector<Stretch> heard(kStartTuneFirstPhrase.begin(), kStartTuneFirstPhrase.begin() + 4);
  heard.push_back({523, 2 * sound::kUnitsPerSecond - 1045});  // cut at 2 s
  heard.push_back({0, 0.5 * sound::kUnitsPerSecond});
  heard.push_back({1760, 254});
  heard.push_back({0, 36});
  expectStretches(recorded(), heard);
}

TEST_F(SoundFile, OpenedOnlyByTheFirstSound) {
  { std::ofstream(path_) << "an earlier program's sound"; }
  testing::ScriptedConsole console("");
  resetProgram();
  // Neither a macro with settings alone nor a tone of no duration counts as a sound, so the
  // earlier file must keep its text.
  playTune("t200 o3 ml");
  tone(100, 0);
  sound::shutdown();
  std::ifstream kept(path_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier program's sound");

  testing::ScriptedConsole next("");
  // Two equal tones must still read as two stretches. 32 units are about 2422 samples: ten half
  // periods of 220.5 and a shorter one of about 217, which marks the border.
  tone(100, 1);
  tone(100, 1);
  pass(1);
  expectStretches(recorded(), {{100, 32}, {100, 32}});
}

}  // namespace
}  // namespace console
