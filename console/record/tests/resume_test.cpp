// A sitting resumed from its recording on a console of real time: cut off after a key (a kill),
// replayed, then live on a clock that stood far on (the replay's time and the time the sitting lay
// dead), it sees every key at the moment the straight sitting saw it and records the same file.
// The check of a recording before it is resumed, and the chronicle laid down from its copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/program/start_state.h"
#include "console/record/recorded_disk.h"
#include "console/record/recording_backend.h"
#include "console/record/recording_check.h"
#include "console/record/recording_file.h"
#include "console/record/resume_backend.h"
#include "console/testing/testing.h"

namespace console {
namespace {

struct Arrival {
  int64_t at;  // microseconds of the keyboard's own clock
  std::string key;
};

// A keyboard whose clock starts where the test says and passes only in its waits.
class Keyboard final : public Backend {
 public:
  Keyboard(int64_t start, std::deque<Arrival> arrivals)
      : arrivals_(std::move(arrivals)), real_(start) {}
  DisplayKind displayKind() const override { return DisplayKind::colour80; }
  void present(const ScreenStore&) override { ++presents_; }
  void collectKeys(KeyQueue& keys) override {
    while (!arrivals_.empty() && arrivals_.front().at <= real_) {
      keys.store(arrivals_.front().key);
      arrivals_.pop_front();
    }
  }
  void discardInput() override {}
  int64_t nowMicros() override { return real_; }
  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    int64_t end = std::max(real_, deadline);
    if (wakeOnKey && !arrivals_.empty()) end = std::min(end, std::max(real_, arrivals_.front().at));
    real_ = end;
  }
  void finish(const ScreenStore&, bool) override {}
  void restoreAfterFailedHandOver() override {}
  bool usesVirtualTime() const override { return false; }
  SoundRoute soundRoute() const override { return SoundRoute::timeline; }
  int presents() const { return presents_; }

 private:
  std::deque<Arrival> arrivals_;
  int64_t real_;
  int presents_ = 0;
};

// Three prompts that time out after five seconds, each key or timeout noted with the program's
// clock, and a pause of a second after each.
std::vector<std::string> prompts() {
  std::vector<std::string> seen;
  for (int round = 0; round < 3; ++round) {
    const int64_t start = backend().nowMicros();
    std::string key;
    while (backend().nowMicros() - start < 5000000) {
      key = pollKey();
      if (!key.empty()) break;
      waitForKeyOrSecond();
    }
    seen.push_back((key.empty() ? "-" : key) + " " + clockText() + " " +
                   std::to_string(backend().nowMicros()));
    const float paused = clockSeconds();
    while (clockSeconds() - paused < 1) waitForSecond();
  }
  return seen;
}

class Resume : public ::testing::Test {
 protected:
  testing::FreshProgramEnvironment environment_;
  testing::DataDirectory directory_{"iskarn-resume-", "test"};
  std::string path_ = (directory_.path() / "sitting.rec").string();
  std::string header_ = "{# The ISKARN 2.4 recording, begun 2026-12-24 10:00:00}";
  std::string why_;
};

TEST_F(Resume, AResumedSittingSeesItsKeysAtTheirMomentsWhateverTheClockStoodAt) {
  // b comes 3 s into the second prompt, c nearly 4 s into the third: neither times out.
  const std::deque<Arrival> keys{{1000000, "a"}, {5000000, "b"}, {9500000, "c"}};
  int fd = beginRecording(path_, header_, directory_.path() / "ISKARN90.LOG", why_);
  ASSERT_GE(fd, 0) << why_;
  installBackend(makeRecordingBackend(std::make_unique<Keyboard>(0, keys), fd, "prompts", path_));
  resetConsoleForStart(false);
  const std::vector<std::string> straight = prompts();
  const std::string recording = testing::fileBytes(path_);
  ASSERT_EQ(straight[1].substr(0, 2), "b ");
  ASSERT_EQ(straight[2].substr(0, 2), "c ");

  // Killed after a: the recording holds the keys up to it.
  const size_t afterA = recording.find("}a\n") + 3;
  { std::ofstream(path_, std::ios::binary) << recording.substr(0, afterA); }
  const int replayFd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(replayFd, 0);
  ::lseek(replayFd, static_cast<off_t>(recording.find("{program")), SEEK_SET);
  fd = openRecording(path_);
  ASSERT_GE(fd, 0);
  // The keyboard's clock stands 1000 s on; b and c come as long after the pause as before.
  const int64_t on = 1000000000;
  const int64_t live = 1000001;  // a's moment and its look: the pause after it is live
  auto keyboard = std::make_unique<Keyboard>(
      on, std::deque<Arrival>{{on + 5000000 - live, "b"}, {on + 9500000 - live, "c"}});
  const Keyboard* shown = keyboard.get();
  installBackend(makeResumeBackend(std::move(keyboard), fd, replayFd, "prompts", path_));
  resetConsoleForStart(false);
  EXPECT_EQ(prompts(), straight);
  EXPECT_GT(shown->presents(), 0);
  EXPECT_EQ(testing::fileBytes(path_), recording);
}

TEST(RecordingCheck, KeepsTheWholeKeysAndFindsTheDamage) {
  const std::string header = "{# The ISKARN 2.4 recording, begun 2026-12-24 10:00:00}\n";
  const std::string start = header + "{# chronicle }\n{program launcher}{clock 00:00:00.00}\n";
  const std::string keys = "{at 1.000000}A\n{at 2.000000}{Enter}\n";
  struct Case {
    const char* label;
    std::string bytes;
    size_t kept;
    std::string damage;
  };
  const std::vector<Case> cases{
      {"whole", start + keys, (start + keys).size(), ""},
      {"a last line cut short", start + keys + "{at 3.0", (start + keys).size(), ""},
      {"a break without its key", start + keys + "{break 2.500000}\n", (start + keys).size(), ""},
      {"a break with its key", start + "{break 0.500000}\n" + keys,
       (start + "{break 0.500000}\n" + keys).size(), ""},
      {"a mark cut short", start + keys + "{program ISKA", (start + keys).size(), ""},
      {"no program yet", header + "{# chronicle }\n{prog", (header + "{# chronicle }\n").size(),
       ""},
      {"a malformed token", start + "{at 1.000000}{Nonsense}\n", 0,
       "line 4 holds a malformed token {Nonsense}"},
      {"time going back", start + keys + "{at 1.500000}x\n", 0, "line 6 goes back in time"},
      {"a key with no moment", start + "A\n", 0, "line 4 is no line of a recording"},
      {"a moment with no key", start + "{at 1.000000}\n", 0, "line 4 is no line of a recording"},
      {"a mark with no clock", start + "{program ISKARN01}\n", 0,
       "line 4 is no line of a recording"},
      {"an empty line", start + "\n" + keys, 0, "line 4 is no line of a recording"},
      {"a key before any mark", header + "{at 1.000000}A\n", 0,
       "line 2 comes before the first program's mark"},
      {"a comment among the keys", start + "{# note}\n", 0,
       "line 4 is a comment after a program's mark"},
  };
  for (const Case& c : cases) {
    const RecordingCheck check = checkRecording(c.bytes);
    EXPECT_EQ(check.damage, c.damage) << c.label;
    if (c.damage.empty()) {
      EXPECT_EQ(check.kept, c.kept) << c.label;
    }
  }
  const RecordingCheck whole = checkRecording(start + keys);
  EXPECT_EQ(whole.firstMarkLine, 3);
  EXPECT_EQ(whole.firstMark, (header + "{# chronicle }\n").size());
  EXPECT_EQ(checkRecording(header + "{# chronicle }\n").firstMarkLine, 0);
}

TEST_F(Resume, TheChronicleIsLaidDownFromTheRecordingsCopy) {
  const std::filesystem::path disk = directory_.path() / "disk";
  const std::filesystem::path chronicle = directory_.path() / "ISKARN90.LOG";
  for (const std::string& records :
       {std::string(), std::string("\""), std::string("\"B"), std::string("\"BRAND\",4\r\n\x1a")}) {
    { std::ofstream(chronicle, std::ios::binary) << records; }
    const int fd = beginRecording(path_, header_, chronicle, why_);
    ASSERT_GE(fd, 0) << why_;
    ::close(fd);
    ASSERT_TRUE(layDownRecordedChronicle(path_, disk, why_)) << why_;
    EXPECT_EQ(testing::fileBytes(disk / "ISKARN90.LOG"), records);
  }
  // A chronicle under another case of its name is the one replaced.
  std::filesystem::rename(disk / "ISKARN90.LOG", disk / "iskarn90.log");
  ASSERT_TRUE(layDownRecordedChronicle(path_, disk, why_)) << why_;
  EXPECT_EQ(testing::fileBytes(disk / "iskarn90.log"), "\"BRAND\",4\r\n\x1a");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk), {}), 1);
  std::filesystem::rename(disk / "iskarn90.log", disk / "ISKARN90.LOG");
  // What cannot be laid down leaves the chronicle there as it is.
  const std::vector<std::pair<std::string, std::string>> refused{
      {"{program launcher}{clock 00:00:00.00}\n", "is not a recording"},
      {header_ + "\n{# chronicle QUJD", "carries no whole copy"},
      {header_ + "\n{# chronicle QU=D}\n", "is damaged"},
      {header_ + "\n{program launcher}{clock 00:00:00.00}\n", "carries no whole copy"},
  };
  for (const auto& [bytes, message] : refused) {
    { std::ofstream(path_, std::ios::binary) << bytes; }
    EXPECT_FALSE(layDownRecordedChronicle(path_, disk, why_)) << bytes;
    EXPECT_NE(why_.find(message), std::string::npos) << why_;
    EXPECT_EQ(testing::fileBytes(disk / "ISKARN90.LOG"), "\"BRAND\",4\r\n\x1a");
  }
}

}  // namespace
}  // namespace console
