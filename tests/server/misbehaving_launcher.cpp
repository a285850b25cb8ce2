// A launcher that misbehaves, for the server's tests (it runs in the games' sandbox, as the real
// programs do): copied as `launcher` into a programs directory of its own, it does what the file
// `behaviour` beside it says when it starts: `die` (a screen, then exit status 7), `flood`
// (presents without end), `spin` (a screen, then a loop that never waits), or `real` (it becomes
// `real-launcher`, a copy of the served launcher beside it, with the other programs).
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "console/window/window_protocol.h"

namespace {

namespace protocol = console::window;

void send(int fd, const protocol::ProgramMessage& message) {
  const std::vector<uint8_t> bytes = protocol::encode(message);
  if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) std::exit(1);
}

protocol::Present screenOf(char character) {
  protocol::Cells cells{};
  for (size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = static_cast<uint8_t>(character);
    cells[i + 1] = 7;
  }
  return protocol::wholeScreen(cells, 1, 1, false);
}

}  // namespace

int main(int, char** argv) {
  const std::string self = argv[0];
  const std::string here = self.substr(0, self.rfind('/') + 1);
  std::string behaviour;
  std::ifstream(here + "behaviour") >> behaviour;
  if (behaviour == "real") {
    const std::string real = here + "real-launcher";
    char* args[] = {const_cast<char*>(real.c_str()), nullptr};
    ::execv(real.c_str(), args);
    return 126;
  }
  const char* fdText = std::getenv(protocol::kSocketVariable);
  if (!fdText || behaviour.empty()) return 2;
  const int fd = std::atoi(fdText);
  send(fd, protocol::Hello{protocol::kProtocolVersion, "launcher"});
  send(fd, screenOf(behaviour[0]));
  if (behaviour == "die") return 7;
  if (behaviour == "flood") {
    for (;;) send(fd, screenOf('f'));
  }
  volatile unsigned long spins = 0;
  for (;;) spins = spins + 1;
}
