#include "console/record/replay_backend.h"

#include <algorithm>

#include "console/core/program_end.h"
#include "console/record/recording_reader.h"
#include "console/script/script_player.h"

namespace console {
namespace {

// How long a paused replay, or one whose recording has ended, sleeps between looks at the keys.
constexpr int64_t kIdleMicros = 60 * 1000000LL;
// Further than any replay is watched (146,000 years), and far from overflowing.
constexpr double kFarAhead = 4.6e18;
// A replay catching up (its keys due already) never waits; a view whose keys arrive only while
// it waits (the browser's) is given a moment of that long at least this often, so that the
// viewer's Esc and Space are answered within a tenth of a second at any speed.
constexpr int64_t kViewMomentEvery = 50'000;
constexpr int64_t kViewMoment = 1'000;
const std::string kViewerStop = "\x1b";
const std::string kViewerPause = " ";

class ReplayBackend final : public Backend {
 public:
  ReplayBackend(std::unique_ptr<Backend> view, int fd, double speed, std::string programName)
      : view_(std::move(view)),
        recording_(fd, [this] { watchViewer(); }),
        player_([this] { return recording_.next(); }, [](const std::string&) {},
                std::move(programName)),
        speed_(speed) {}

  DisplayKind displayKind() const override { return view_->displayKind(); }
  void present(const ScreenStore& screen) override { view_->present(screen); }

  void collectKeys(KeyQueue& keys) override {
    watchViewer();
    try {
      player_.collectKeys(keys, nullptr);
    } catch (const ProgramEnd& end) {
      if (end.kind != ProgramEnd::Kind::scriptEnded) throw;
      holdLastScreen(end.text);
    }
  }

  void collectArrivals(KeyQueue& keys) override {
    watchViewer();
    player_.collectArrivals(keys);
  }

  // The viewer's keys are not the program's: a flushKeys leaves Esc and Space alone.
  void discardInput() override { player_.discardInput(); }

  int64_t nowMicros() override { return player_.now(); }

  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    const int64_t end = player_.waitEnd(deadline, wakeOnKey);
    pace(end);
    player_.advanceTo(end);
  }

  void finish(const ScreenStore& screen, bool handOver) override {
    view_->finish(screen, handOver);
    if (handOver) {
      player_.handOn();
      recording_.handOn();
    }
  }

  void restoreAfterFailedHandOver() override { view_->restoreAfterFailedHandOver(); }
  bool usesVirtualTime() const override { return true; }

  // The sound is heard at the recording's own pace only; faster, it would pile up.
  SoundRoute soundRoute() const override {
    if (speed_ != 1.0 || view_->soundRoute() == SoundRoute::timeline) return SoundRoute::timeline;
    return SoundRoute::deviceOnProgramClock;
  }

  std::optional<int64_t> startTimeOfDay() override { return player_.startTimeOfDay(); }

 private:
  // Sleeps until the moment of real time that virtual time `end` stands for, watching the viewer.
  void pace(int64_t end) {
    if (!anchored_) {
      anchored_ = true;
      realAnchor_ = view_->nowMicros();
      virtualAnchor_ = player_.now();
    }
    for (;;) {
      if (paused_) {
        viewerWait(view_->nowMicros() + kIdleMicros);
        watchViewer();
        continue;
      }
      // However far off the recording's moment lies, the real one it stands for stays a number.
      const double ahead = std::min(static_cast<double>(end - virtualAnchor_) / speed_, kFarAhead);
      const int64_t real = realAnchor_ + static_cast<int64_t>(ahead);
      if (view_->nowMicros() >= real) return;
      viewerWait(real);
      watchViewer();
    }
  }

  // The view reads the viewer's keys as it waits and looks: a break among them is no break of
  // the program's and must not silence it.
  void viewerWait(int64_t realDeadline) {
    ignorePresses(true);
    view_->waitUntil(realDeadline, true);
    ignorePresses(false);
    lastViewWait_ = view_->nowMicros();
  }

  void watchViewer() {
    if (const int64_t now = view_->nowMicros(); now - lastViewWait_ >= kViewMomentEvery) {
      viewerWait(now + kViewMoment);
    }
    KeyQueue viewer(KeyQueue::Role::holding);
    ignorePresses(true);
    view_->collectKeys(viewer);
    ignorePresses(false);
    while (!viewer.empty()) {
      const std::string key = viewer.pop();
      if (key == kViewerStop) throw ProgramEnd{ProgramEnd::Kind::stopped, "", ""};
      if (key != kViewerPause) continue;
      paused_ = !paused_;
      if (!ended_) view_->showReplayState(paused_ ? ReplayState::paused : ReplayState::playing);
      if (paused_) {
        pausedAt_ = view_->nowMicros();
      } else {
        realAnchor_ += view_->nowMicros() - pausedAt_;
      }
    }
  }

  // The recording has ended: its last screen stays until the viewer stops the replay.
  [[noreturn]] void holdLastScreen(const std::string& why) {
    if (!ended_) {
      ended_ = true;
      view_->showReplayState(ReplayState::ended);
    }
    for (;;) {
      viewerWait(view_->nowMicros() + kIdleMicros);
      try {
        watchViewer();
      } catch (ProgramEnd& end) {
        end.text = why;
        throw;
      }
    }
  }

  std::unique_ptr<Backend> view_;
  RecordingReader recording_;
  ScriptPlayer player_;
  double speed_;
  bool anchored_ = false;
  int64_t realAnchor_ = 0;
  int64_t virtualAnchor_ = 0;
  bool paused_ = false;
  bool ended_ = false;
  int64_t pausedAt_ = 0;
  int64_t lastViewWait_ = 0;
};

}  // namespace

std::unique_ptr<Backend> makeReplayBackend(std::unique_ptr<Backend> view, int fd, double speed,
                                           std::string programName) {
  return std::make_unique<ReplayBackend>(std::move(view), fd, speed, std::move(programName));
}

}  // namespace console
