// The scripted console: keys from a key script, virtual time that passes only while the program
// waits, and screen dumps. Selected with ISKARN_CONSOLE=script; tests feed it from a string.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/core/backend.h"

namespace console {

// What a run of the scripted console says when its dumps can no longer be written (the reader of
// standard output has gone): the run ends with status 1 at the first lost dump.
inline constexpr const char* kLostDump = "screen dump: standard output cannot be written";

// `nextByte` yields the script (-1 at its end); `output` receives the dumps.
std::unique_ptr<Backend> makeScriptBackend(std::function<int()> nextByte,
                                           std::function<void(const std::string&)> output,
                                           DisplayKind kind);
// The scripted console of a program run: the script on standard input, the dumps on standard
// output, the display kind of ISKARN_DISPLAY.
std::unique_ptr<Backend> makeScriptBackend();
// Whether a dump of that console could not be written to standard output.
bool scriptDumpLost();

}  // namespace console
