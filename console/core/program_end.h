// How a program ends: exitProgram, runProgram, a fatal error and the end of a key script unwind
// as a ProgramEnd to runMain, which finishes the console and exits or execs. Tests catch it to
// see which way a program went.
#pragma once

#include <string>

namespace console {

struct ProgramEnd {
  enum class Kind { exit, handOver, fatal, scriptEnded, scriptError };
  Kind kind = Kind::exit;
  // fatal: the error text; handOver: the program file; script: the message; exit: a report that
  // is also written to standard error (the break key's), or empty
  std::string text;
  std::string where;  // fatal: which operation and file met the error
};

}  // namespace console
