// The POSIX platform: the terminal, the window and the scripted console; the siblings beside the
// running executable; the hand-over by exec, which keeps the process, its terminal and its
// environment.
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "console/program/platform.h"
#include "console/script/script_backend.h"
#include "console/terminal/terminal_backend.h"
#include "console/window/window_backend.h"

namespace console::platform {
namespace {

std::filesystem::path ownDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

constexpr ConsoleChoice kConsoles[] = {
    {"script", [](const std::string& name) { return makeScriptBackend(name); }},
    {"terminal", [](const std::string&) { return makeTerminalBackend(); }},
    {"window", [](const std::string& name) { return makeWindowBackend(name); }},
};

}  // namespace

std::span<const ConsoleChoice> consoles() { return kConsoles; }

std::string_view defaultConsole() { return "terminal"; }

bool prepareStart(const std::string&) { return true; }

std::optional<std::string> siblingProgram(std::string_view sibling) {
  const std::filesystem::path path = ownDirectory() / sibling;
  if (::access(path.c_str(), X_OK) != 0) return std::nullopt;
  return path.string();
}

int handOver(const std::string& program) {
  std::string path = program;
  char* arguments[] = {path.data(), nullptr};
  ::execv(path.c_str(), arguments);
  return errno;
}

void runEnded(int) {}

}  // namespace console::platform
