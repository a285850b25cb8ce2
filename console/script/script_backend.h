// The scripted console: keys from a key script, virtual time that passes only while the program
// waits, and screen dumps. Selected with ISKARN_CONSOLE=script; tests feed it from a string.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/core/backend.h"

namespace console {

// `nextByte` yields the script (-1 at its end); `output` receives the dumps.
std::unique_ptr<Backend> makeScriptBackend(std::function<int()> nextByte,
                                           std::function<void(const std::string&)> output,
                                           DisplayKind kind);

}  // namespace console
