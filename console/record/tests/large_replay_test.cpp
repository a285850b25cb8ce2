// Large recordings watched: however long a stretch the replay reads without the program waiting
// (keys of one moment, comments, dumps), the viewer's Esc is seen within a block of it; a line
// longer than any recording holds ends the replay with a message; and what a program read ahead
// in its blocks is still there for the next program after a hand-over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/keyboard.h"
#include "console/core/program_end.h"
#include "console/program/start_state.h"
#include "console/record/recording_reader.h"
#include "console/record/replay_backend.h"
#include "console/testing/testing.h"

namespace console {
namespace {

// A view whose viewer presses keys at the replay's n-th look at the keyboard (counted from 1);
// its real time passes only in its waits.
class LookingView final : public Backend {
 public:
  explicit LookingView(std::deque<std::pair<int, std::string>> presses)
      : presses_(std::move(presses)) {}
  DisplayKind displayKind() const override { return DisplayKind::colour80; }
  void present(const ScreenStore&) override {}
  void collectKeys(KeyQueue& keys) override {
    ++looks_;
    while (!presses_.empty() && presses_.front().first <= looks_) {
      keys.push(presses_.front().second);
      presses_.pop_front();
    }
  }
  void discardInput() override {}
  int64_t nowMicros() override { return real_; }
  void waitUntil(int64_t deadline, bool) override { real_ = std::max(real_, deadline); }
  void finish(const ScreenStore&, bool) override {}
  void restoreAfterFailedHandOver() override {}
  bool usesVirtualTime() const override { return false; }
  SoundRoute soundRoute() const override { return SoundRoute::timeline; }

 private:
  std::deque<std::pair<int, std::string>> presses_;
  int looks_ = 0;
  int64_t real_ = 0;
};

// A view as the browser is one: its viewer's keys arrive only while it waits, and each look at the
// keyboard costs a millisecond of real time (the work of the replay between two looks).
class BrowserLikeView final : public Backend {
 public:
  explicit BrowserLikeView(int64_t pressAt) : pressAt_(pressAt) {}
  DisplayKind displayKind() const override { return DisplayKind::colour80; }
  void present(const ScreenStore&) override {}
  void collectKeys(KeyQueue& keys) override {
    real_ += 1000;
    if (arrived_) keys.push("\x1b");
    arrived_ = false;
  }
  void discardInput() override {}
  int64_t nowMicros() override { return real_; }
  void waitUntil(int64_t deadline, bool) override {
    real_ = std::max(real_, deadline);
    if (!pressed_ && real_ >= pressAt_) arrived_ = pressed_ = true;
  }
  void finish(const ScreenStore&, bool) override {}
  void restoreAfterFailedHandOver() override {}
  bool usesVirtualTime() const override { return false; }
  SoundRoute soundRoute() const override { return SoundRoute::timeline; }

 private:
  int64_t pressAt_;
  int64_t real_ = 0;
  bool pressed_ = false;
  bool arrived_ = false;
};

std::string repeated(const std::string& text, size_t bytes) {
  std::string out;
  out.reserve(bytes + text.size());
  while (out.size() < bytes) out += text;
  return out;
}

class LargeReplay : public ::testing::Test {
 protected:
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Replays `recording` as the program "watch", the viewer pressing `presses`.
  void replay(const std::string& recording, std::deque<std::pair<int, std::string>> presses,
              const std::string& program = "watch") {
    if (fd_ < 0) {
      std::ofstream(path_, std::ios::binary) << recording;
      fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd_, 0);
    }
    installBackend(
        makeReplayBackend(std::make_unique<LookingView>(std::move(presses)), fd_, 1.0, program));
    resetConsoleForStart(true);
  }

  static std::string key() {
    std::string k;
    while ((k = pollKey()).empty()) waitForKeyOrSecond();
    return k;
  }

  int64_t offset() const { return ::lseek(fd_, 0, SEEK_CUR); }

  testing::FreshProgramEnvironment environment_;
  testing::DataDirectory directory_{"iskarn-large-replay-", "test"};
  std::string path_ = (directory_.path() / "large.rec").string();
  int fd_ = -1;
};

TEST_F(LargeReplay, TheViewersEscIsSeenWhileALongStretchIsRead) {
  const size_t stretch = 12 * 1024 * 1024;
  const std::string start = "{program watch}{clock 09:30:00.00}\n";
  struct Case {
    const char* what;
    std::string recording;
  };
  const Case cases[] = {
      {"keys of one moment", start + repeated("{at 0.000000}x\n", stretch) + "{at 5}y\n"},
      {"comments",
       start + repeated("{# a comment of the recording's own}\n", stretch) + "{at 5}y\n"},
      {"dumps", start + repeated("{dump}\n", stretch) + "{at 5}y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // The first two looks come before the stretch (the program's poll, the first block); Esc is
    // pressed by the third, while the replay reads its second block.
    replay(c.recording, {{3, "\x1b"}});
    try {
      key();
      ADD_FAILURE() << "the replay went on";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.kind, ProgramEnd::Kind::stopped);
    }
    EXPECT_LT(offset(), 1024 * 1024) << "of " << c.recording.size() << " bytes";
  }
}

TEST_F(LargeReplay, AViewWhoseKeysArriveOnlyInItsWaitsHearsEscWithinATenthOfASecond) {
  // The program polls for keys without ever waiting (a replay catching up, or a loop of its own),
  // and the view is never asked to wait unless the replay gives it a moment.
  const std::string recording =
      "{program watch}{clock 09:30:00.00}\n" + repeated("{at 0.000001}x\n", 256 * 1024);
  std::ofstream(path_, std::ios::binary) << recording;
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd_, 0);
  constexpr int64_t kPressedAt = 200'000;
  auto view = std::make_unique<BrowserLikeView>(kPressedAt);
  BrowserLikeView& seen = *view;
  installBackend(makeReplayBackend(std::move(view), fd_, 1000.0, "watch"));
  resetConsoleForStart(true);
  // The program polls without waiting; a second after the press it has been stopped, or never is.
  try {
    while (seen.nowMicros() < kPressedAt + 1'000'000) pollKey();
    ADD_FAILURE() << "the viewer's Esc was not heard";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, ProgramEnd::Kind::stopped);
    EXPECT_LE(seen.nowMicros() - kPressedAt, 100'000) << "microseconds from the press to the stop";
  }
}

TEST_F(LargeReplay, ALineLongerThanARecordingHoldsEndsTheReplayWithAMessage) {
  const std::string start = "{program watch}{clock 09:30:00.00}\n{at 1}a\n";
  // The keys taken until the replay ends, and how it ended.
  const auto keysUntilTheEnd = [](std::string& keys) {
    try {
      for (;;) keys += key();
    } catch (const ProgramEnd& end) {
      return end;
    }
  };
  // A line of exactly the longest length is read; one byte more ends the replay there.
  replay(start + "{# " + std::string(kLongestRecordingLine - 4, 'c') + "}\n{at 2}b\n",
         {{100, "\x1b"}});
  std::string keys;
  EXPECT_EQ(keysUntilTheEnd(keys).kind, ProgramEnd::Kind::stopped);
  EXPECT_EQ(keys, "ab");

  ::close(fd_);
  fd_ = -1;
  replay(start + "{# " + std::string(kLongestRecordingLine - 3, 'c') + "}\n{at 2}b\n",
         {{100, "\x1b"}});
  keys.clear();
  const ProgramEnd end = keysUntilTheEnd(keys);
  EXPECT_EQ(end.kind, ProgramEnd::Kind::scriptError);
  EXPECT_EQ(end.text,
            "replay: the recording has a line longer than 2097152 bytes (2 MiB), the most a "
            "recording may hold, at byte " +
                std::to_string(start.size() + kLongestRecordingLine + 1));
  EXPECT_EQ(keys, "");
}

TEST_F(LargeReplay, WhatAProgramReadAheadIsThereForTheNextProgram) {
  const std::string recording = "{program one}{clock 09:30:00.00}\n{at 1}a\n" +
                                repeated("{# the rest of the block}\n", 100000) +
                                "{program two}{clock 09:30:02.00}\n{at 1}b\n";
  replay(recording, {{100, "\x1b"}}, "one");
  EXPECT_EQ(key(), "a");
  // The first program hands over in the middle of its block; the second reads on from there (a
  // viewer's Esc ends a replay that finds nothing more).
  backend().finish(screenStore(), true);
  replay(recording, {{100, "\x1b"}}, "two");
  EXPECT_EQ(clockText(), "09:30:02");
  EXPECT_EQ(key(), "b");
}

}  // namespace
}  // namespace console
