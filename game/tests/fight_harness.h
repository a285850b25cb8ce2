// A scripted console for fight tests that also remembers every distinct message band (rows 24
// and 25) the program showed while it waited, so that messages a later pause wipes stay
// observable; and a hero with the monster table loaded.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/backend.h"
#include "console/core/program_end.h"
#include "console/program/start_state.h"
#include "console/script/script_backend.h"
#include "console/testing/testing.h"
#include "game/io.h"
#include "game/state.h"
#include "game/tests/game_fixture.h"

namespace game::testing {

// The largest value RND can return.
inline constexpr float kLargestRnd = 1.0f - 1.0f / 16777216.0f;

// Rows 24 and 25 as the player saw them at one wait.
struct MessageBand {
  std::string row24, row25;
  double at = 0;  // virtual seconds when it was first shown
  bool sameText(const MessageBand& other) const {
    return row24 == other.row24 && row25 == other.row25;
  }
  bool has(int row, int col, std::string_view text) const {
    const std::string& line = row == 24 ? row24 : row25;
    return line.compare(col - 1, text.size(), text) == 0;
  }
};

// Whether the screen now shows `text` at (row, col).
inline bool onScreen(int row, int col, std::string_view text) {
  return console::testing::rowText(row).compare(col - 1, text.size(), text) == 0;
}

class FightConsole {
 public:
  explicit FightConsole(std::string script)
      : script_(std::make_shared<std::string>(std::move(script))),
        seen_(std::make_shared<std::vector<MessageBand>>()) {
    auto nextByte = [text = script_, position = position_, refill = refill_]() -> int {
      if (*position >= text->size()) *text += *refill;
      if (*position >= text->size()) return -1;
      return static_cast<unsigned char>((*text)[(*position)++]);
    };
    auto scripted = console::makeScriptBackend(
        nextByte, [](const std::string&) {}, console::DisplayKind::colour80);
    console::installBackend(std::make_unique<Recorder>(std::move(scripted), seen_));
    console::resetConsoleForStart(true);
  }

  // Keys given again whenever the program wants one after the script has run out.
  void whenOut(std::string keys) { *refill_ = std::move(keys); }
  // Appends keys for the program to read after those already given.
  void addKeys(std::string_view keys) { *script_ += keys; }
  bool scriptUsed() const { return *position_ >= script_->size(); }
  double elapsed() const { return console::backend().nowMicros() / 1e6; }

  const std::vector<MessageBand>& seen() const { return *seen_; }
  // Starts a new observation: the message rows are blanked and what was seen is forgotten.
  void forget() {
    clearRows(24, 25);
    seen_->clear();
  }
  // Whether some wait showed `text` at (row, col).
  bool shown(int row, int col, std::string_view text) const {
    return firstShown(row, col, text) >= 0;
  }
  // How long the first band that showed `text` at (row, col) stayed until the screen's message
  // rows changed (or until now); negative when it was never shown.
  double heldFor(int row, int col, std::string_view text) const {
    const int k = firstShown(row, col, text);
    if (k < 0) return -1;
    const int bands = static_cast<int>(seen_->size());
    if (k == bands) return 0;
    return (k + 1 < bands ? (*seen_)[k + 1].at : elapsed()) - (*seen_)[k].at;
  }

 private:
  // The screen as it stands counts as shown: the program may not have waited since.
  int firstShown(int row, int col, std::string_view text) const {
    for (size_t k = 0; k < seen_->size(); ++k) {
      if ((*seen_)[k].has(row, col, text)) return static_cast<int>(k);
    }
    return onScreen(row, col, text) ? static_cast<int>(seen_->size()) : -1;
  }

  class Recorder final : public console::Backend {
   public:
    Recorder(std::unique_ptr<console::Backend> inner,
             std::shared_ptr<std::vector<MessageBand>> seen)
        : inner_(std::move(inner)), seen_(std::move(seen)) {}
    console::DisplayKind displayKind() const override { return inner_->displayKind(); }
    void present(const console::ScreenStore& screen) override {
      MessageBand band{console::testing::rowText(24), console::testing::rowText(25),
                       inner_->nowMicros() / 1e6};
      if (seen_->empty() || !seen_->back().sameText(band)) seen_->push_back(band);
      inner_->present(screen);
    }
    void collectKeys(console::KeyQueue& keys) override { inner_->collectKeys(keys); }
    void discardInput() override { inner_->discardInput(); }
    int64_t nowMicros() override { return inner_->nowMicros(); }
    void waitUntil(int64_t deadline, bool wakeOnKey) override {
      inner_->waitUntil(deadline, wakeOnKey);
    }
    void finish(const console::ScreenStore& screen, bool handOver) override {
      inner_->finish(screen, handOver);
    }
    void restoreAfterFailedHandOver() override { inner_->restoreAfterFailedHandOver(); }
    bool usesVirtualTime() const override { return true; }
    console::SoundRoute soundRoute() const override { return console::SoundRoute::timeline; }

   private:
    std::unique_ptr<console::Backend> inner_;
    std::shared_ptr<std::vector<MessageBand>> seen_;
  };

  std::shared_ptr<std::string> script_;
  std::shared_ptr<size_t> position_ = std::make_shared<size_t>(0);
  std::shared_ptr<std::string> refill_ = std::make_shared<std::string>();
  std::shared_ptr<std::vector<MessageBand>> seen_;
};

// A WARRIOR of the first turns in the land, with the monster table read as start-up reads it.
inline Game heroInTheLand() {
  Game g;
  setStartUpValues(g);
  g.charName = "ARN";
  g.className = "WARRIOR";
  g.charType = 4;
  g.psyAptitude = 1.0f;
  g.combatAptitude = 1.25f;
  g.combatStr = 26;
  g.psyPower = 24;
  g.stamina = 100;
  g.experience = 5;
  g.region = 1;
  g.level = 1;
  g.monsterKinds = "VAEGH";
  g.underChar = glyph::kBlank;
  g.destChar = glyph::kBlank;
  g.enterGlyph = "\x11\xc4\xd9";
  return g;
}

// Runs `body` and reports whether the program asked for a key after the script had ended.
template <typename Body>
bool endsAtScriptEnd(Body body) {
  try {
    body();
  } catch (const console::ProgramEnd& end) {
    return end.kind == console::ProgramEnd::Kind::scriptEnded;
  }
  return false;
}

}  // namespace game::testing
