/*
 * Sets up what a test of console code needs: a backend that takes its keys from a string and
 * appends dumps to another, an environment cleared of carried state, and a directory of the test's
 * own. Building a ScriptedConsole comes first, because elapsedSeconds() and rowText() read the
 * process-wide backend and screen store, not members of that object.
 */
#include "console/testing/testing.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "console/core/backend.h"
#include "console/program/start_state.h"
#include "console/script/script_backend.h"
#include "console/sound/sound.h"

namespace console::testing {

ScriptedConsole::ScriptedConsole(std::string script, DisplayKind kind, std::string programName)
    : script_(std::make_shared<std::string>(std::move(script))),
      position_(std::make_shared<size_t>(0)),
      dumps_(std::make_shared<std::string>()) {
  // The lambdas share ownership of the strings and the position, so the installed backend can go
  // on using them after this object is gone.
  auto text = script_;
  auto position = position_;
  auto dumps = dumps_;
  installBackend(makeScriptBackend(
      [text, position]() -> int {
        if (*position >= text->size()) return -1;
        // Without the cast a byte 255 could come out as -1, which the line above uses for the end
        // of the script.
        return static_cast<unsigned char>((*text)[(*position)++]);
      },
      [dumps](const std::string& dump) { *dumps += dump; }, kind, std::move(programName)));
  resetConsoleForStart(true);
}

double ScriptedConsole::elapsedSeconds() const { return backend().nowMicros() / 1e6; }

namespace {

void forgetCarriedState() {
  ::unsetenv("ISKARN_SCRIPT_CARRY");
  ::unsetenv("ISKARN_SCRIPT_STATE");
}

}  // namespace

FreshProgramEnvironment::FreshProgramEnvironment() {
  ::unsetenv("ISKARN_SOUND_FILE");
  forgetCarriedState();
}

FreshProgramEnvironment::~FreshProgramEnvironment() {
  sound::shutdown();
  forgetCarriedState();
}

std::string rowText(int row) {
  std::string text;
  for (int col = 1; col <= kScreenCols; ++col) {
    const uint8_t c = screenStore().charAt(row, col);
    text += (c == 0 || c == 255) ? ' ' : static_cast<char>(c);
  }
  return text;
}

DataDirectory::DataDirectory(std::string_view prefix, std::string_view testName)
    : path_(std::filesystem::temp_directory_path() /
            (std::string(prefix) + std::to_string(::getpid()) + "-" + std::string(testName))) {
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  ::setenv("ISKARN_DATA", path_.c_str(), 1);
}

DataDirectory::~DataDirectory() {
  std::error_code ignored;
  // A directory made read-only refuses the removal of its entries, so the owner's rights come back
  // first. Errors go into `ignored` because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string DataDirectory::read(const std::string& name) const { return fileBytes(path_ / name); }

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace console::testing
