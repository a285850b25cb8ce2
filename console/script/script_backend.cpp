#include "console/script/script_backend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/core/program_end.h"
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
  // has arrived that could be discarded but a break pressed in a wait.
  void discardInput() override { player_.discardInput(); }

  int64_t nowMicros() override { return player_.now(); }

  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    player_.advanceTo(player_.waitEnd(deadline, wakeOnKey));
  }

  // The program is ending already: a final dump that is lost fails the run when it has ended.
  void finish(const ScreenStore& screen, bool handOver) override {
    try {
      output_(screenDump(screen));
    } catch (const ProgramEnd&) {
    }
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

bool gDumpLost = false;

// A dump that cannot be written (a closed pipe, a full disk) ends the run at once rather than
// letting it play on unseen; once one is lost, the rest (the final dump) are not tried.
void writeStandardOutput(const std::string& text) {
  if (gDumpLost) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    gDumpLost = true;
    throw ProgramEnd{ProgramEnd::Kind::scriptError,
                     std::string(kLostDump) + " (" + std::strerror(errno) + ")", ""};
  }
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

bool scriptDumpLost() { return gDumpLost; }

std::unique_ptr<Backend> makeScriptBackend(std::string programName) {
  return makeScriptBackend(readStandardInputByte, writeStandardOutput, displayKindSetting(),
                           std::move(programName));
}

}  // namespace console
