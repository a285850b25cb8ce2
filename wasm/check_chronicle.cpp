/*
 * Reads the log into a game state used only here, turning a thrown ProgramEnd into status 1.
 */
#include "wasm/check_chronicle.h"

#include <cstdio>
#include <cstdlib>

#include "console/core/program_end.h"
#include "console/files/files.h"
#include "game/chronicle.h"
#include "game/state.h"

namespace iskarn_wasm {

int checkChronicle() {
  // An empty value counts as unset, hence setenv's overwrite flag.
  if (const char* data = std::getenv("ISKARN_DATA"); !data || !*data) {
    ::setenv("ISKARN_DATA", "/disk", 1);
  }
  // Static keeps it off the stack, but a second call would reuse it.
  static game::Game g;
  try {
    game::readLog(g);
  } catch (const console::ProgramEnd& end) {
    console::discardAllFiles();
    std::fprintf(stderr, "%s in %s\n", end.text.c_str(), end.where.c_str());
    return 1;
  }
  return 0;
}

}  // namespace iskarn_wasm
