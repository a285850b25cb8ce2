// A fresh game disk for tests of the game's progress code: a temporary data directory that "A:"
// names, a scripted console fed from a key script, and helpers for chronicle files and fatal
// reports.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "console/core/program_end.h"
#include "console/testing/testing.h"
#include "game/state.h"

namespace game::testing {

class GameDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = std::make_unique<console::testing::DataDirectory>(
        "iskarn-game-", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    directory_ = disk_->path();
  }
  void TearDown() override { disk_.reset(); }

  // Starts the scripted console with `script`; earlier screens and keys are gone.
  void keys(const std::string& script) {
    console_ = std::make_unique<console::testing::ScriptedConsole>(script);
  }
  const std::string& dumps() const { return console_->dumps(); }

  void writeChronicle(const std::string& bytes) {
    std::ofstream(directory_ / "ISKARN90.LOG", std::ios::binary) << bytes;
  }
  std::string chronicle() const { return disk_->read("ISKARN90.LOG"); }

  // How `call` ended the program ("no end" if it returned).
  static console::ProgramEnd endOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const console::ProgramEnd& end) {
      return end;
    }
    return console::ProgramEnd{console::ProgramEnd::Kind::exit, "no end", ""};
  }

  std::unique_ptr<console::testing::DataDirectory> disk_;
  std::filesystem::path directory_;
  std::unique_ptr<console::testing::ScriptedConsole> console_ =
      std::make_unique<console::testing::ScriptedConsole>("");
};

// One record line as the game writes it.
inline std::string recordLine(const std::string& name, const std::string& type, int rating,
                              int turns, int treasure, int experience, int combatStr, int psyPower,
                              int iskarn, int stones, int helm, const std::string& cause,
                              int stamina, int typeKey, int seed) {
  auto n = [](int v) { return std::to_string(v); };
  return "\"" + name + "\",\"" + type + "\"," + n(rating) + "," + n(turns) + "," + n(treasure) +
         "," + n(experience) + "," + n(combatStr) + "," + n(psyPower) + "," + n(iskarn) + "," +
         n(stones) + "," + n(helm) + ",\"" + cause + "\"," + n(stamina) + "," + n(typeKey) + "," +
         n(seed) + "\r\n";
}

// A living character ready to be written, as the game state holds it.
inline Game livingWarrior(const std::string& name) {
  Game g;
  g.charName = name;
  g.className = "WARRIOR";
  g.charType = 4;
  g.psyAptitude = 1.0f;
  g.combatAptitude = 1.25f;
  g.turns = 120;
  g.treasure = 350;
  g.experience = 25;
  g.combatStr = 31;
  g.psyPower = 24;
  g.stamina = 113;
  g.randomSeed = 1;
  g.foeName = "WRAITH";  // a foe met earlier; a living record does not carry it
  return g;
}

}  // namespace game::testing
