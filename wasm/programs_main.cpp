// The one entry of the programs' WebAssembly module: the program an instance runs is the name it
// is started under (thisProgram), as argv[0] names the program natively.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "game/game_program.h"
#include "launcher/splash.h"
#include "menu/menu_screen.h"
#include "wasm/check_chronicle.h"

namespace {

void runMenu() { menu::startMenuProgram(); }

}  // namespace

namespace {

int runNamed(int argc, char** argv) {
  std::string_view name = argc > 0 && argv[0] ? argv[0] : "";
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name = name.substr(slash + 1);
  }
  if (name == "launcher") return console::runMain(argc, argv, launcher::run);
  if (name == "ISKARN01") return console::runMain(argc, argv, runMenu);
  if (name == "ISKARN30") return console::runMain(argc, argv, game::runGame);
  if (name == "check-chronicle") return iskarn_wasm::checkChronicle();
  std::fprintf(stderr,
               "%.*s: no such program here; the module runs launcher, ISKARN01, ISKARN30 or "
               "check-chronicle\n",
               static_cast<int>(name.size()), name.data());
  return 1;
}

}  // namespace

// A program that waited for the host returns from main in a stack the wait rewound, past the
// runtime's own exit after main: it ends the instance itself.
int main(int argc, char** argv) { std::exit(runNamed(argc, argv)); }
