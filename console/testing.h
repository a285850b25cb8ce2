// For tests of code that uses the console: a fresh program start with the scripted console fed
// from a string, and the dumps it prints collected in memory.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"
#include "console/program_end.h"
#include "console/screen_store.h"

namespace console::testing {

class ScriptedConsole {
 public:
  // Installs the scripted console reading `script` and starts the console as a program run
  // would (blank screen, clock at 00:00:00, random start state, empty type-ahead).
  explicit ScriptedConsole(std::string script, DisplayKind kind = DisplayKind::colour80);
  const std::string& dumps() const { return *dumps_; }
  // Virtual seconds since the start.
  double elapsedSeconds() const;

 private:
  std::shared_ptr<std::string> script_;
  std::shared_ptr<size_t> position_;
  std::shared_ptr<std::string> dumps_;
};

// The row's 80 characters as code-page-437 codes turned into text (codes 0 and 255 as blanks).
std::string rowText(int row);

}  // namespace console::testing
