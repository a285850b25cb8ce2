// The consoles of the programs built for a desktop: the terminal (the default), the window of
// iskarn-window and the scripted console of the tests.
#include "console/program/platform.h"
#include "console/script/script_backend.h"
#include "console/terminal/terminal_backend.h"
#include "console/window/window_backend.h"

namespace console::platform {
namespace {

constexpr ConsoleChoice kConsoles[] = {
    {"script", [](const std::string& name) { return makeScriptBackend(name); }},
    {"terminal", [](const std::string&) { return makeTerminalBackend(); }},
    {"window", [](const std::string& name) { return makeWindowBackend(name); }},
};

}  // namespace

std::span<const ConsoleChoice> consoles() { return kConsoles; }

std::string_view defaultConsole() { return "terminal"; }

}  // namespace console::platform
