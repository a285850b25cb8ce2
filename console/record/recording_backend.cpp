#include "console/record/recording_backend.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/core/clock.h"
#include "console/script/key_script.h"

namespace console {
namespace {

// A look at the keyboard that finds keys (the replay's player takes as long).
constexpr int64_t kLookMicros = 1;
// Past a wait's deadline by this much, virtual time ran on on purpose (no empty poll's sliver).
constexpr int64_t kRanOnMicros = 1000000;

std::string momentText(ScriptToken::Kind kind, int64_t micros) {
  ScriptToken moment;
  moment.kind = kind;
  moment.atMicros = micros;
  return tokenText(moment);
}

class RecordingBackend final : public Backend {
 public:
  RecordingBackend(std::unique_ptr<Backend> inner, int fd, std::string programName,
                   std::string path, std::optional<RecordingResumed> resumed)
      : inner_(std::move(inner)), fd_(fd), path_(std::move(path)) {
    if (resumed) {
      // The inner clock has run on through the replay: the program's goes on from the replay's.
      startTimeOfDay_ = resumed->startTimeOfDay;
      now_ = resumed->now;
      innerOffset_ = now_ - inner_->nowMicros();
    } else {
      // The program's clock starts at the time of day of this moment, which the replay's takes.
      startTimeOfDay_ =
          inner_->startTimeOfDay().value_or(inner_->usesVirtualTime() ? 0 : platformTimeOfDay());
      write("{program " + programName + "}{clock " + clockTokenTime(startTimeOfDay_) + "}\n");
    }
    // A break read while the program waits stops the sound then, before the key reaches the
    // type-ahead: the replay must make that press in the same wait.
    listenToBreaks(this, [this] {
      if (!collecting_) write(momentText(ScriptToken::Kind::press, now_) + "\n");
    });
  }

  ~RecordingBackend() override {
    stopListeningToBreaks(this);
    if (fd_ >= 0) ::close(fd_);
  }

  DisplayKind displayKind() const override { return inner_->displayKind(); }
  void present(const ScreenStore& screen) override { inner_->present(screen); }

  void collectKeys(KeyQueue& keys) override {
    collect(keys, [this](KeyQueue& arrived) { inner_->collectKeys(arrived); });
  }

  void collectArrivals(KeyQueue& keys) override {
    collect(keys, [this](KeyQueue& arrived) { inner_->collectArrivals(arrived); });
  }

  // Keys thrown away before they reach the type-ahead never were the program's: not recorded.
  void discardInput() override { inner_->discardInput(); }

  int64_t nowMicros() override { return now_; }

  // A wait ends at its deadline however late a real clock woke; virtual time that ran on far
  // past it (the scripted console passes an idle wait for a key in one step) did pass.
  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    inner_->waitUntil(deadline - innerOffset_, wakeOnKey);
    const int64_t reached = inner_->nowMicros() + innerOffset_;
    const bool ranOn = inner_->usesVirtualTime() && reached - deadline >= kRanOnMicros;
    now_ = std::max(now_, ranOn ? reached : std::min(reached, deadline));
  }

  void finish(const ScreenStore& screen, bool handOver) override {
    inner_->finish(screen, handOver);
    if (failed_ && !handOver) {
      std::fprintf(stderr, "the recording %s stops early: %s\n", path_.c_str(),
                   std::strerror(failure_));
    }
  }

  void restoreAfterFailedHandOver() override { inner_->restoreAfterFailedHandOver(); }
  bool usesVirtualTime() const override { return inner_->usesVirtualTime(); }

  SoundRoute soundRoute() const override {
    const SoundRoute route = inner_->soundRoute();
    return route == SoundRoute::device ? SoundRoute::deviceOnProgramClock : route;
  }

  std::optional<int64_t> startTimeOfDay() override { return startTimeOfDay_; }

 private:
  // A break the backend reads while it looks at the keys is pressed as it arrives: its key's
  // moment says it all.
  template <typename Look>
  void collect(KeyQueue& keys, Look look) {
    KeyQueue arrived(KeyQueue::Role::holding);
    collecting_ = true;
    try {
      look(arrived);
    } catch (...) {
      collecting_ = false;
      pass(arrived, keys);
      throw;
    }
    collecting_ = false;
    pass(arrived, keys);
  }

  // Every key the backend hands over is recorded, even one that finds the type-ahead full: the
  // replay hands it over as well and the type-ahead drops it the same way. The backend noted
  // each press as it read the key. A look that finds keys lasts a microsecond, as in the replay,
  // so that the keys of two looks never share a moment: the replay tells them apart by it.
  void pass(KeyQueue& arrived, KeyQueue& keys) {
    if (arrived.empty()) return;
    const std::string moment = momentText(ScriptToken::Kind::at, now_);
    std::string lines;
    while (!arrived.empty()) {
      std::string key = arrived.pop();
      const std::string token = keyToken(key);
      if (!token.empty()) lines += moment + token + "\n";
      keys.store(std::move(key));
    }
    write(lines);
    now_ += kLookMicros;
  }

  void write(const std::string& text) {
    if (failed_ || fd_ < 0) return;
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        failure_ = n < 0 ? errno : ENOSPC;
        return;
      }
      done += static_cast<size_t>(n);
    }
  }

  std::unique_ptr<Backend> inner_;
  int fd_;
  std::string path_;
  int64_t startTimeOfDay_ = 0;
  int64_t now_ = 0;
  int64_t innerOffset_ = 0;  // the program's clock less the inner one's
  bool failed_ = false;
  int failure_ = 0;
  bool collecting_ = false;
};

}  // namespace

std::unique_ptr<Backend> makeRecordingBackend(std::unique_ptr<Backend> inner, int fd,
                                              std::string programName, std::string path,
                                              std::optional<RecordingResumed> resumed) {
  return std::make_unique<RecordingBackend>(std::move(inner), fd, std::move(programName),
                                            std::move(path), resumed);
}

}  // namespace console
