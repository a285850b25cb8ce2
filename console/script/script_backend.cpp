#include "console/script/script_backend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "console/script/screen_dump.h"
#include "console/script/script_player.h"

namespace console {
namespace {

class ScriptBackend final : public Backend {
 public:
  ScriptBackend(std::function<int()> nextByte, std::function<void(const std::string&)> output,
                DisplayKind kind, std::string programName)
      : player_(std::move(nextByte), output, std::move(programName)),
        output_(std::move(output)),
        kind_(kind) {}

  DisplayKind displayKind() const override { return kind_; }
  void present(const ScreenStore& screen) override { last_ = &screen; }
  void collectKeys(KeyQueue& keys) override { player_.collectKeys(keys, last_); }
  void collectArrivals(KeyQueue& keys) override { player_.collectArrivals(keys); }

  // Tokens are read ahead only to take the keys that arrived together, all at once, so nothing
  // has arrived that could be discarded.
  void discardInput() override {}

  int64_t nowMicros() override { return player_.now(); }

  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    player_.advanceTo(player_.waitEnd(deadline, wakeOnKey));
  }

  void finish(const ScreenStore& screen, bool handOver) override {
    output_(screenDump(screen));
    if (handOver) player_.handOn();
  }
  void restoreAfterFailedHandOver() override {}
  bool usesVirtualTime() const override { return true; }
  SoundRoute soundRoute() const override { return SoundRoute::timeline; }
  std::optional<int64_t> startTimeOfDay() override { return player_.startTimeOfDay(); }

 private:
  ScriptPlayer player_;
  std::function<void(const std::string&)> output_;
  DisplayKind kind_;
  const ScreenStore* last_ = nullptr;
};

int readStandardInputByte() {
  unsigned char byte;
  for (;;) {
    const ssize_t n = ::read(0, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

void writeStandardOutput(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

DisplayKind displayKindSetting() {
  const char* setting = std::getenv("ISKARN_DISPLAY");
  const std::string kind = setting ? setting : "";
  if (kind == "mono80") return DisplayKind::mono80;
  if (kind == "otherDisplay") return DisplayKind::otherDisplay;
  return DisplayKind::colour80;
}

}  // namespace

std::unique_ptr<Backend> makeScriptBackend(std::function<int()> nextByte,
                                           std::function<void(const std::string&)> output,
                                           DisplayKind kind, std::string programName) {
  return std::make_unique<ScriptBackend>(std::move(nextByte), std::move(output), kind,
                                         std::move(programName));
}

std::unique_ptr<Backend> makeScriptBackend(std::string programName) {
  return makeScriptBackend(readStandardInputByte, writeStandardOutput, displayKindSetting(),
                           std::move(programName));
}

}  // namespace console
