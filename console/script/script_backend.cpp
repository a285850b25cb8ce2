#include "console/script/script_backend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "console/core/program_end.h"
#include "console/script/key_script.h"
#include "console/script/screen_dump.h"

namespace console {
namespace {

// An empty poll while the player waits lets a sliver of virtual time pass, so that even a loop
// that forgets to wait cannot stop the clock.
constexpr int64_t kEmptyPollMicros = 10;

class ScriptBackend final : public Backend {
 public:
  ScriptBackend(std::function<int()> nextByte, std::function<void(const std::string&)> output,
                DisplayKind kind)
      : reader_(std::move(nextByte)), output_(std::move(output)), kind_(kind) {}

  DisplayKind displayKind() const override { return kind_; }
  void present(const ScreenStore& screen) override { last_ = &screen; }

  void collectKeys(KeyQueue& keys) override {
    if (pressAt_) {
      if (now_ < *pressAt_) {
        now_ += kEmptyPollMicros;
        return;
      }
      pressAt_.reset();
    }
    for (;;) {
      ScriptToken token;
      try {
        token = reader_.next();
      } catch (const KeyScriptError& error) {
        throw ProgramEnd{ProgramEnd::Kind::scriptError, "key script: malformed token " + error.what,
                         ""};
      }
      switch (token.kind) {
        case ScriptToken::Kind::dump:
          if (last_) output_(screenDump(*last_));
          break;
        case ScriptToken::Kind::wait:
          if (token.waitMicros > 0) {
            pressAt_ = now_ + token.waitMicros;
            return;
          }
          break;
        case ScriptToken::Kind::key:
          keys.push(token.key);
          return;
        case ScriptToken::Kind::end:
          throw ProgramEnd{ProgramEnd::Kind::scriptEnded, "key script ended", ""};
      }
    }
  }

  // Tokens are never read ahead, so nothing has arrived that could be discarded.
  void discardInput() override {}

  int64_t nowMicros() override { return now_; }

  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    if (wakeOnKey && pressAt_) {
      if (*pressAt_ <= now_) return;  // the key is due: the next poll presses it
      if (*pressAt_ < deadline) deadline = *pressAt_;
    }
    if (deadline > now_) now_ = deadline;
  }

  // The program is ending already: a final dump that is lost fails the run when it has ended.
  void finish(const ScreenStore& screen, bool) override {
    try {
      output_(screenDump(screen));
    } catch (const ProgramEnd&) {
    }
  }
  void restoreAfterFailedHandOver() override {}
  bool usesVirtualTime() const override { return true; }
  SoundRoute soundRoute() const override { return SoundRoute::timeline; }

 private:
  KeyScriptReader reader_;
  std::function<void(const std::string&)> output_;
  DisplayKind kind_;
  const ScreenStore* last_ = nullptr;
  int64_t now_ = 0;
  std::optional<int64_t> pressAt_;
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
                                           DisplayKind kind) {
  return std::make_unique<ScriptBackend>(std::move(nextByte), std::move(output), kind);
}

bool scriptDumpLost() { return gDumpLost; }

std::unique_ptr<Backend> makeScriptBackend() {
  return makeScriptBackend(readStandardInputByte, writeStandardOutput, displayKindSetting());
}

}  // namespace console
