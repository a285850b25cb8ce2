#include "console/record/resume_backend.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "console/record/recording_backend.h"
#include "console/record/recording_reader.h"
#include "console/record/resume_start.h"
#include "console/script/script_player.h"

namespace console {
namespace {

// The scripted player hands on what it read ahead under these names; a scripted console that
// runs live beside the replay has a player of its own, so the replay's goes under the resume's.
constexpr char kScriptCarry[] = "ISKARN_SCRIPT_CARRY";
constexpr char kScriptState[] = "ISKARN_SCRIPT_STATE";

void moveVariable(const char* from, const char* to) {
  if (const char* value = std::getenv(from)) {
    const std::string text = value;
    ::setenv(to, text.c_str(), 1);
    ::unsetenv(from);
  } else {
    ::unsetenv(to);
  }
}

// Puts the replay's carry where its player takes it from, before the player is made.
struct ReplayCarry {
  ReplayCarry() {
    moveVariable(kResumeCarryVariable, kScriptCarry);
    moveVariable(kResumeStateVariable, kScriptState);
  }
};

class ResumeBackend final : public Backend {
 public:
  ResumeBackend(std::unique_ptr<Backend> inner, int recordingFd, int replayFd,
                std::string programName, std::string path)
      : inner_(std::move(inner)),
        recordingFd_(recordingFd),
        replayFd_(replayFd),
        programName_(std::move(programName)),
        path_(std::move(path)),
        reader_(replayFd, [] {}),
        player_([this] { return nextRecorded(); }, [](const std::string&) {}, programName_) {}

  ~ResumeBackend() override {
    if (recordingFd_ >= 0) ::close(recordingFd_);
    if (replayFd_ >= 0) ::close(replayFd_);
  }

  DisplayKind displayKind() const override { return shown()->displayKind(); }

  // Only the screen the program goes live on is shown.
  void present(const ScreenStore& screen) override {
    screen_ = &screen;
    if (live_) live_->present(screen);
  }

  void collectKeys(KeyQueue& keys) override {
    if (live()) return live_->collectKeys(keys);
    player_.collectKeys(keys, nullptr);
  }

  void collectArrivals(KeyQueue& keys) override {
    if (live()) return live_->collectArrivals(keys);
    player_.collectArrivals(keys);
  }

  void discardInput() override {
    if (live_) return live_->discardInput();
    player_.discardInput();
  }

  int64_t nowMicros() override { return live_ ? live_->nowMicros() : player_.now(); }

  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    if (live()) return live_->waitUntil(deadline, wakeOnKey);
    player_.advanceTo(player_.waitEnd(deadline, wakeOnKey));
  }

  // A program whose part the recording holds whole hands over as it did: what its player read
  // of the next program's part goes with the descriptor.
  void finish(const ScreenStore& screen, bool handOver) override {
    if (live_) return live_->finish(screen, handOver);
    if (handOver) {
      player_.handOn();
      moveVariable(kScriptCarry, kResumeCarryVariable);
      moveVariable(kScriptState, kResumeStateVariable);
      reader_.handOn();
    }
    inner_->finish(screen, handOver);
  }

  void restoreAfterFailedHandOver() override { shown()->restoreAfterFailedHandOver(); }
  bool usesVirtualTime() const override { return shown()->usesVirtualTime(); }
  SoundRoute soundRoute() const override {
    return live_ ? live_->soundRoute() : SoundRoute::timeline;
  }

  std::optional<int64_t> startTimeOfDay() override {
    if (live()) return live_->startTimeOfDay();
    return player_.startTimeOfDay();
  }

 private:
  Backend* shown() const { return live_ ? live_.get() : inner_.get(); }

  int nextRecorded() {
    const int byte = reader_.next();
    if (byte < 0) recordingEnded_ = true;
    return byte;
  }

  // Whether the program runs live: it goes live once its part of the recording has no more
  // keys (its player has read to the recording's end and holds no key still to come).
  bool live() {
    if (!live_) {
      player_.startTimeOfDay();  // the program's mark is read before anything else
      if (recordingEnded_) goLive();
    }
    return live_ != nullptr;
  }

  void goLive() {
    const std::optional<int64_t> began = player_.startTimeOfDay();
    ::close(replayFd_);
    replayFd_ = -1;
    for (const char* name :
         {kResumeVariable, kResumeFdVariable, kResumeCarryVariable, kResumeStateVariable}) {
      ::unsetenv(name);
    }
    // A program whose mark the crash kept out of the recording writes it now, as any does.
    std::optional<RecordingResumed> resumed;
    if (began) resumed = RecordingResumed{player_.now(), *began};
    live_ = makeRecordingBackend(std::move(inner_), recordingFd_, programName_, path_, resumed);
    recordingFd_ = -1;
    if (screen_) live_->present(*screen_);
  }

  std::unique_ptr<Backend> inner_;
  int recordingFd_;
  int replayFd_;
  std::string programName_;
  std::string path_;
  RecordingReader reader_;
  ReplayCarry carry_;  // before player_, which takes it
  ScriptPlayer player_;
  bool recordingEnded_ = false;
  const ScreenStore* screen_ = nullptr;
  std::unique_ptr<Backend> live_;
};

}  // namespace

std::unique_ptr<Backend> makeResumeBackend(std::unique_ptr<Backend> inner, int recordingFd,
                                           int replayFd, std::string programName,
                                           std::string path) {
  return std::make_unique<ResumeBackend>(std::move(inner), recordingFd, replayFd,
                                         std::move(programName), std::move(path));
}

}  // namespace console
