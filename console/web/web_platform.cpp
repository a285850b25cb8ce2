// The browser's platform: the web console and the scripted one (for the node runner's tests);
// the siblings are the other programs of the same WebAssembly module, and a hand-over asks the
// page for a fresh instance of one, carrying the ISKARN_* environment as exec would carry it.
// A recording to watch is named by ISKARN_REPLAY_FILE, which each program opens itself (no
// wrapper hands it an open descriptor); the offset the program before had read it to is carried
// on in ISKARN_REPLAY_OFFSET, as the shared descriptor carries it natively.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/program/platform.h"
#include "console/script/script_backend.h"
#include "console/web/host_imports.h"
#include "console/web/web_backend.h"

extern char** environ;

namespace console::platform {
namespace {

constexpr char kReplayFile[] = "ISKARN_REPLAY_FILE";
constexpr char kReplayOffset[] = "ISKARN_REPLAY_OFFSET";
constexpr char kReplayDescriptor[] = "ISKARN_REPLAY_FD";

constexpr ConsoleChoice kConsoles[] = {
    {"script", [](const std::string& name) { return makeScriptBackend(name); }},
    {"web", [](const std::string&) { return makeWebBackend(); }},
};

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::span<const ConsoleChoice> consoles() { return kConsoles; }

std::string_view defaultConsole() { return "web"; }

bool prepareStart(const std::string& programName) {
  const std::string path = setting(kReplayFile);
  if (path.empty()) return true;
  const std::string offsetText = setting(kReplayOffset);
  char* end = nullptr;
  const long long offset = offsetText.empty() ? 0 : std::strtoll(offsetText.c_str(), &end, 10);
  if (!offsetText.empty() && (*end != '\0' || offset < 0)) {
    std::fprintf(stderr, "%s: %s must be a byte offset, not \"%s\"\n", programName.c_str(),
                 kReplayOffset, offsetText.c_str());
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    std::fprintf(stderr, "%s: cannot read the recording %s: %s\n", programName.c_str(),
                 path.c_str(), std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::setenv(kReplayDescriptor, std::to_string(fd).c_str(), 1);
  ::unsetenv(kReplayOffset);
  return true;
}

std::optional<std::string> siblingProgram(std::string_view sibling) { return std::string(sibling); }

int handOver(const std::string& program) {
  std::vector<std::string> carried;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text = *entry;
    if (text.rfind("ISKARN_", 0) != 0 || text.rfind(kReplayDescriptor, 0) == 0) continue;
    carried.push_back(text);
  }
  // The descriptor dies with the instance; where it stands goes on.
  const std::string descriptor = setting(kReplayDescriptor);
  if (!descriptor.empty() && !setting(kReplayFile).empty()) {
    const off_t at = ::lseek(std::atoi(descriptor.c_str()), 0, SEEK_CUR);
    if (at >= 0) carried.push_back(std::string(kReplayOffset) + "=" + std::to_string(at));
  }
  std::vector<const char*> texts;
  for (const std::string& text : carried) texts.push_back(text.c_str());
  iskarn_host_hand_over(program.c_str(), texts.data(), static_cast<int>(texts.size()));
  return 0;
}

void runEnded(int status) { iskarn_host_finished(status); }

}  // namespace console::platform
