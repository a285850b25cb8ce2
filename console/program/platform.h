// What a program's life asks of the platform it runs on: the consoles it can show itself on, the
// preparation of its start, where a sibling program is and how the hand-over to it happens, and
// the end of the last program of a run. On a POSIX system (platform_posix.cpp) a sibling is the
// executable beside the program's own and the hand-over is exec in place; a build for another
// platform links its own implementation of this header in that file's place.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/core/backend.h"

namespace console::platform {

// A console ISKARN_CONSOLE can name; `make` may say why on standard error and give null.
struct ConsoleChoice {
  std::string_view name;
  std::unique_ptr<Backend> (*make)(const std::string& programName);
};

std::span<const ConsoleChoice> consoles();
// The console that runs when ISKARN_CONSOLE names none.
std::string_view defaultConsole();

// Before the console is chosen: false (after saying why on standard error) when the program
// cannot start as its environment asks.
bool prepareStart(const std::string& programName);

// The program that starts in this one's place for the sibling name ("launcher", "ISKARN01",
// "ISKARN30"), or nullopt when it is not there.
std::optional<std::string> siblingProgram(std::string_view sibling);

// Starts `program` (what siblingProgram gave) in this program's place, with the environment as
// it stands. Returns 0 when the hand-over is under way and this program is to end now, else the
// errno value that tells why it cannot start; on POSIX it does not return when it succeeds.
int handOver(const std::string& program);

// The run's last program has ended with `status` (no hand-over follows).
void runEnded(int status);

}  // namespace console::platform
