// The two ends any part of the library may choose; the hand-over, which needs the files, is the
// program's own (runProgram).
#include "console/core/program_end.h"

#include "console/console.h"

namespace console {

void exitProgram() { throw ProgramEnd{ProgramEnd::Kind::exit, "", ""}; }

void fatalError(std::string_view text, std::string_view where) {
  throw ProgramEnd{ProgramEnd::Kind::fatal, std::string(text), std::string(where)};
}

}  // namespace console
