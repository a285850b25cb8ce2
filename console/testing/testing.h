// For tests of code that uses the console: a fresh program start with the scripted console fed
// from a string, the dumps it prints collected in memory, and a data directory of the test's own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/core/program_end.h"
#include "console/core/screen_store.h"

namespace console::testing {

class ScriptedConsole {
 public:
  // Installs the scripted console reading `script` and starts the console as a program run
  // would (blank screen, clock at 00:00:00, random start state, empty type-ahead), as the
  // program `programName` (empty: any program a recording names).
  explicit ScriptedConsole(std::string script, DisplayKind kind = DisplayKind::colour80,
                           std::string programName = "");
  const std::string& dumps() const { return *dumps_; }
  // Virtual seconds since the start.
  double elapsedSeconds() const;

 private:
  std::shared_ptr<std::string> script_;
  std::shared_ptr<size_t> position_;
  std::shared_ptr<std::string> dumps_;
};

// Held by a test fixture: each test's program starts free of what the environment may carry in
// (a sound file, a hand-over's carried keys and state), and at its end the sound is shut down and
// nothing is carried on to the next.
class FreshProgramEnvironment {
 public:
  FreshProgramEnvironment();
  ~FreshProgramEnvironment();
  FreshProgramEnvironment(const FreshProgramEnvironment&) = delete;
  FreshProgramEnvironment& operator=(const FreshProgramEnvironment&) = delete;
};

// The row's 80 characters as code-page-437 codes turned into text (codes 0 and 255 as blanks).
std::string rowText(int row);

// A data directory of one test's own that "A:" designates (ISKARN_DATA): made empty at the start
// and removed with all it holds, read-only or not, at the end.
class DataDirectory {
 public:
  // Named `prefix`, the process id and `testName`, so that tests run at once never share one.
  DataDirectory(std::string_view prefix, std::string_view testName);
  ~DataDirectory();
  DataDirectory(const DataDirectory&) = delete;
  DataDirectory& operator=(const DataDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The bytes of the file `name` in it (empty when there is none).
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The bytes of a whole file (empty when it cannot be read).
std::string fileBytes(const std::filesystem::path& path);

}  // namespace console::testing
