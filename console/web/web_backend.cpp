// The web console. A shadow copy of what the host was last given lets present() call it only
// when something it shows changed.
#include "console/web/web_backend.h"

#include <array>
#include <cmath>
#include <deque>
#include <string>

#include "console/core/key_queue.h"
#include "console/core/screen_store.h"
#include "console/core/shown_screen.h"
#include "console/web/host_imports.h"

namespace console {
namespace {

constexpr int kKeyBufferBytes = 256;

class WebBackend final : public Backend {
 public:
  DisplayKind displayKind() const override { return DisplayKind::colour80; }

  void present(const ScreenStore& screen) override {
    if (!shown_.differsFrom(screen)) return;
    iskarn_host_present(screen.cells.data(), screen.cursorRow, screen.cursorCol,
                        screen.cursorShown ? 1 : 0);
    shown_.remember(screen);
  }

  void collectKeys(KeyQueue& keys) override {
    takeArrived();
    for (std::string& key : pending_) keys.store(std::move(key));
    pending_.clear();
  }

  void discardInput() override {
    takeArrived();
    pending_.clear();
  }

  int64_t nowMicros() override {
    return static_cast<int64_t>(std::floor(iskarn_host_now_ms() * 1000.0));
  }

  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    for (;;) {
      takeArrived();
      if (wakeOnKey && !pending_.empty()) return;
      if (nowMicros() >= deadline) return;
      // Half a microsecond on: the host's clock, read back at the deadline and rounded down to
      // whole microseconds, then stands at the deadline itself, never a microsecond before it.
      iskarn_host_wait((static_cast<double>(deadline) + 0.5) / 1000.0, 1);
    }
  }

  void finish(const ScreenStore& screen, bool) override { present(screen); }
  void restoreAfterFailedHandOver() override {}
  bool usesVirtualTime() const override { return false; }
  SoundRoute soundRoute() const override { return SoundRoute::deviceOnProgramClock; }
  void showReplayState(ReplayState state) override {
    iskarn_host_replay_state(static_cast<int>(state));
  }

 private:
  // Every key the host has: its press noted now (the break key silences the sound even in a
  // wait for the clock alone), the key kept in order for the program's next look.
  void takeArrived() {
    std::array<uint8_t, kKeyBufferBytes> buffer;
    for (;;) {
      const int used = iskarn_host_take_keys(buffer.data(), kKeyBufferBytes);
      if (used <= 0) return;
      for (int at = 0; at < used;) {
        const int length = buffer[at++];
        std::string key(reinterpret_cast<const char*>(buffer.data() + at),
                        static_cast<size_t>(length));
        at += length;
        if (key.empty() || key.size() > 2) continue;
        notePressed(key);
        pending_.push_back(std::move(key));
      }
    }
  }

  std::deque<std::string> pending_;
  ShownScreen shown_;
};

}  // namespace

std::unique_ptr<Backend> makeWebBackend() { return std::make_unique<WebBackend>(); }

}  // namespace console
