// A sitting recorded on a keyboard whose keys come at moments of its own and whose waits oversleep
// (as a real terminal's do) replays through the scripted console to the same observations: every
// key at the same point, every reading of the clock the same, to the microsecond. And a recording
// watched: paced by real time times the speed, Space pausing it and Esc stopping it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/keyboard.h"
#include "console/core/program_end.h"
#include "console/program/start_state.h"
#include "console/record/recording_backend.h"
#include "console/record/replay_backend.h"
#include "console/script/key_script.h"
#include "console/sound/sound.h"
#include "console/testing/testing.h"

namespace console {
namespace {

struct Arrival {
  int64_t at;  // microseconds of the keyboard's own clock
  std::string key;
};

// A keyboard and a clock of the test's own, read as the terminal reads its own: a wait with
// wakeOnKey wakes when a key arrives and leaves it unread; a wait that only watches the clock reads
// the keys that come meanwhile (a break stops the sound then) and keeps them for the next look.
// Every wait oversleeps by a few milliseconds, and drawing and looking take time.
class FakeKeyboard final : public Backend {
 public:
  explicit FakeKeyboard(std::deque<Arrival> arrivals) : arrivals_(std::move(arrivals)) {}

  DisplayKind displayKind() const override { return DisplayKind::colour80; }
  void present(const ScreenStore&) override { real_ += 150; }
  void collectKeys(KeyQueue& keys) override {
    real_ += 40;
    readArrived();
    for (std::string& key : read_) keys.store(std::move(key));
    read_.clear();
  }
  void discardInput() override {
    while (!arrivals_.empty() && arrivals_.front().at <= real_) arrivals_.pop_front();
    read_.clear();
  }
  int64_t nowMicros() override { return real_; }
  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    if (wakeOnKey && (!read_.empty() || (!arrivals_.empty() && arrivals_.front().at <= real_))) {
      return;
    }
    int64_t end = std::max(real_, deadline);
    if (wakeOnKey && !arrivals_.empty()) end = std::min(end, std::max(real_, arrivals_.front().at));
    jitter_ = (jitter_ * 1103515245 + 12345) % 2147483648;
    real_ = end + static_cast<int64_t>(jitter_ % 3000);
    if (!wakeOnKey) readArrived();
  }
  void finish(const ScreenStore&, bool) override {}
  void restoreAfterFailedHandOver() override {}
  bool usesVirtualTime() const override { return false; }
  SoundRoute soundRoute() const override { return SoundRoute::timeline; }

 private:
  void readArrived() {
    while (!arrivals_.empty() && arrivals_.front().at <= real_) {
      notePressed(arrivals_.front().key);
      read_.push_back(std::move(arrivals_.front().key));
      arrivals_.pop_front();
    }
  }

  std::deque<Arrival> arrivals_;
  std::vector<std::string> read_;
  int64_t real_ = 0;
  int64_t jitter_ = 7;
};

// What a program of timed prompts sees: each key (or a timeout) with the clock's reading and the
// program's time; some keys flush the type-ahead, some start a pause, some sound two tones. It
// ends with the key q (a recording knows nothing of a sitting after its last key).
std::vector<std::string> sitting() {
  std::vector<std::string> seen;
  for (int round = 0; round < 500 && (seen.empty() || seen.back()[0] != 'q'); ++round) {
    const float start = clockSeconds();
    std::string key;
    while (clockSeconds() - start < 2) {
      key = pollKey();
      if (!key.empty()) break;
      waitForKeyOrSecond();
    }
    seen.push_back((key.empty() ? "-" : key) + " " + clockText() + " " +
                   std::to_string(backend().nowMicros()));
    if (key == "f") flushKeys();
    if (key == "p") {
      const float paused = clockSeconds();
      while (clockSeconds() - paused < 1) waitForSecond();
    }
    if (key == "t") {
      tone(440, 2);
      tone(660, 2);
    }
  }
  return seen;
}

// Keys at moments that fall anywhere: alone, in bursts of one moment, during pauses and tones,
// more than the type-ahead holds, and just before and after the clock's second changes.
std::deque<Arrival> keyboardKeys() {
  std::deque<Arrival> keys;
  uint32_t state = 12345;
  int64_t at = 300000;
  const std::string letters = "abfptxyz";
  for (int i = 0; i < 70; ++i) {
    state = state * 1664525u + 1013904223u;
    at += 20000 + state % 2600000;
    const std::string key(1, letters[(state >> 8) % letters.size()]);
    const int burst = (state >> 16) % 4 == 0 ? 3 : 1;
    for (int k = 0; k < burst; ++k) keys.push_back({at, k == 0 ? key : std::string("b")});
  }
  for (int k = 0; k < 20; ++k) keys.push_back({at + 500000, "y"});  // more than 15 at once
  keys.push_back({at + 9000000, "q"});
  return keys;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RecordReplay : public ::testing::Test {
 protected:
  testing::FreshProgramEnvironment environment_;
  testing::DataDirectory directory_{"iskarn-record-", "test"};
  std::string path_ = (directory_.path() / "sitting.rec").string();
};

TEST_F(RecordReplay, ASittingReplaysToTheSameObservationsToTheMicrosecond) {
  const int fd = openRecording(path_);
  ASSERT_GE(fd, 0);
  installBackend(
      makeRecordingBackend(std::make_unique<FakeKeyboard>(keyboardKeys()), fd, "sitting", path_));
  resetConsoleForStart(false);
  const std::vector<std::string> recorded = sitting();
  sound::shutdown();
  const std::string recording = readFile(path_);

  // The program's mark and the time of day its clock started at come first; then one line a key.
  const std::regex layout(
      "\\{program sitting\\}\\{clock [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9][0-9]\\}\n"
      "(\\{at [0-9]+\\.[0-9]{6}\\}[a-z]\n)+");
  EXPECT_TRUE(std::regex_match(recording, layout)) << recording;

  testing::ScriptedConsole replay(recording, DisplayKind::colour80, "sitting");
  EXPECT_EQ(sitting(), recorded);

  // The sitting met every case it is meant to: timeouts, bursts, flushes, pauses, tones.
  const auto count = [&recorded](const std::string& prefix) {
    return std::count_if(recorded.begin(), recorded.end(),
                         [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  };
  for (const char* key : {"-", "b", "f", "p", "t", "y"}) EXPECT_GT(count(key), 0) << key;
}

TEST_F(RecordReplay, KeysThrownAwayBeforeTheTypeAheadAreNotRecorded) {
  const int fd = openRecording(path_);
  ASSERT_GE(fd, 0);
  installBackend(makeRecordingBackend(
      std::make_unique<FakeKeyboard>(std::deque<Arrival>{{100, "a"}, {200, "b"}, {5000000, "c"}}),
      fd, "flush", path_));
  resetConsoleForStart(false);
  backend().waitUntil(1000000, false);
  flushKeys();  // a and b arrived but never reached the type-ahead
  std::string key;
  while ((key = pollKey()).empty()) waitForKeyOrSecond();
  EXPECT_EQ(key, "c");
  const std::string recording = readFile(path_);
  const std::string keys = recording.substr(recording.find('\n') + 1);
  EXPECT_EQ(keys.rfind("{at 5.", 0), 0u) << keys;
  EXPECT_EQ(keys.find("{at ", 1), std::string::npos) << keys;
  EXPECT_EQ(keys.substr(keys.size() - 3), "}c\n") << keys;
}

// Background music, a pause in which the break key is pressed (the music stops there and then),
// a foreground note after it (which waits for the music unless it stopped), then the keys.
std::vector<std::string> breakInAPause() {
  std::vector<std::string> seen;
  const auto note = [&seen](const std::string& what) {
    seen.push_back(what + " " + std::to_string(backend().nowMicros()));
  };
  try {
    playTune("mb t120 l2 o3 cdefgab");
    const float paused = clockSeconds();
    while (clockSeconds() - paused < 2) waitForSecond();
    note("paused");
    playTune("mf l8 o2 c");  // a foreground note waits for all before it
    note("toned");
    for (int i = 0; i < 2; ++i) {
      std::string key;
      while ((key = pollKey()).empty()) waitForKeyOrSecond();
      note(keyToken(key));
    }
  } catch (const ProgramEnd& end) {
    note("ended " + end.text);
  }
  return seen;
}

TEST_F(RecordReplay, ABreakPressedInAPauseStopsTheMusicThereInTheReplayToo) {
  const int fd = openRecording(path_);
  ASSERT_GE(fd, 0);
  installBackend(makeRecordingBackend(
      std::make_unique<FakeKeyboard>(std::deque<Arrival>{{700000, "\x03"}, {3000000, "x"}}), fd,
      "pause", path_));
  resetConsoleForStart(false);
  const std::vector<std::string> recorded = breakInAPause();
  sound::shutdown();
  const std::string recording = readFile(path_);
  EXPECT_NE(recording.find("\n{break "), std::string::npos) << recording;
  ASSERT_EQ(recorded.size(), 4u);
  // The music stopped in the pause: the note after it waited for nothing but its own sound,
  // not for the five seconds of music that were left.
  const auto moment = [](const std::string& line) {
    return std::stoll(line.substr(line.find(' ')));
  };
  EXPECT_LT(moment(recorded[1]) - moment(recorded[0]), 300000);
  EXPECT_EQ(recorded[2].substr(0, 8), "{Break} ");
  EXPECT_EQ(recorded[3].substr(0, 2), "x ");

  testing::ScriptedConsole replay(recording, DisplayKind::colour80, "pause");
  EXPECT_EQ(breakInAPause(), recorded);
}

// A view of the test's own: real time that passes only in its waits, and the viewer's keys at
// set moments of it.
class FakeView final : public Backend {
 public:
  FakeView(std::deque<Arrival> viewer, int64_t* real,
           std::vector<std::pair<int64_t, ReplayState>>* states = nullptr)
      : viewer_(std::move(viewer)), real_(real), states_(states) {}
  DisplayKind displayKind() const override { return DisplayKind::colour80; }
  void present(const ScreenStore&) override {}
  void collectKeys(KeyQueue& keys) override {
    while (!viewer_.empty() && viewer_.front().at <= *real_) {
      keys.push(viewer_.front().key);
      viewer_.pop_front();
    }
  }
  void discardInput() override { viewer_.clear(); }
  int64_t nowMicros() override { return *real_; }
  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    int64_t end = std::max(*real_, deadline);
    if (wakeOnKey && !viewer_.empty()) end = std::min(end, std::max(*real_, viewer_.front().at));
    *real_ = end;
  }
  void finish(const ScreenStore&, bool) override {}
  void restoreAfterFailedHandOver() override {}
  bool usesVirtualTime() const override { return false; }
  SoundRoute soundRoute() const override { return SoundRoute::device; }
  void showReplayState(ReplayState state) override {
    if (states_) states_->emplace_back(*real_, state);
  }

 private:
  std::deque<Arrival> viewer_;
  int64_t* real_;
  std::vector<std::pair<int64_t, ReplayState>>* states_;
};

TEST_F(RecordReplay, AWatchedReplayKeepsPaceAndTheViewerPausesAndStopsIt) {
  {
    std::ofstream(path_) << "{program watch}{clock 09:30:00.00}\n{at 1.000000}a\n{at 3.000000}b\n";
  }
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int64_t real = 0;
  // Space at 0.6 s pauses, Space at 2.6 s goes on; x is ignored; Esc once the recording ended.
  std::deque<Arrival> viewer{{600000, " "}, {1000000, "x"}, {2600000, " "}, {9000000, "\x1b"}};
  installBackend(
      makeReplayBackend(std::make_unique<FakeView>(std::move(viewer), &real), fd, 2.0, "watch"));
  resetConsoleForStart(true);
  EXPECT_EQ(backend().soundRoute(), SoundRoute::timeline);  // no sound but at the own pace
  EXPECT_EQ(clockText(), "09:30:00");
  const auto key = [] {
    std::string k;
    while ((k = pollKey()).empty()) waitForKeyOrSecond();
    return k;
  };
  EXPECT_EQ(key(), "a");
  EXPECT_EQ(real, 500000);  // 1 s of the recording at twice the speed
  EXPECT_EQ(key(), "b");
  EXPECT_EQ(real, 3500000);  // 3 s at twice the speed, and 2 s paused
  try {
    key();
    FAIL() << "the replay went on after its recording";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, ProgramEnd::Kind::stopped);
    EXPECT_EQ(real, 9000000);  // the last screen stayed until Esc
    EXPECT_EQ(end.text,
              "key script ended: watch waits for a key after line 3, the end of the recording");
  }
  ::close(fd);
}

// The view hears each pause and each going on as the viewer's Space makes it, and the end of the
// recording once, however often Space is pressed after it.
TEST_F(RecordReplay, TheViewIsToldOfEachPauseAndOfTheEndOfTheRecording) {
  { std::ofstream(path_) << "{program watch}{clock 09:30:00.00}\n{at 1.000000}a\n"; }
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int64_t real = 0;
  std::vector<std::pair<int64_t, ReplayState>> states;
  std::deque<Arrival> viewer{
      {200000, " "}, {400000, " "}, {3000000, " "}, {4000000, " "}, {5000000, "\x1b"}};
  installBackend(makeReplayBackend(std::make_unique<FakeView>(std::move(viewer), &real, &states),
                                   fd, 1.0, "watch"));
  resetConsoleForStart(true);
  EXPECT_THROW(
      {
        for (;;) {
          pollKey();
          waitForKeyOrSecond();
        }
      },
      ProgramEnd);
  // The last key is due at 1.2 s of real time (1 s of the recording and the pause): the end is
  // found at the program's next look, before the Spaces pressed after it.
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0], std::make_pair(int64_t{200000}, ReplayState::paused));
  EXPECT_EQ(states[1], std::make_pair(int64_t{400000}, ReplayState::playing));
  EXPECT_EQ(states[2].second, ReplayState::ended);
  EXPECT_GE(states[2].first, 1200000);
  EXPECT_LT(states[2].first, 3000000);
  ::close(fd);
}

}  // namespace
}  // namespace console
