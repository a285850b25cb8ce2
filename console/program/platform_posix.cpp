// The POSIX platform: the siblings beside the running executable; the hand-over by exec, which
// keeps the process, its terminal (or its window's socket) and its environment. The consoles a
// program offers depend on what it is built for: consoles_posix.cpp on a desktop,
// console/served/served_consoles.cpp on the server.
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "console/program/platform.h"

namespace console::platform {
namespace {

std::filesystem::path ownDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

}  // namespace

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
