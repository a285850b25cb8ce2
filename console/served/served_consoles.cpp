// The consoles of the programs the server runs: the window console on the socket the server
// gives them (the default), and the scripted console, so that the same build can be tested
// without a server.
#include "console/program/platform.h"
#include "console/script/script_backend.h"
#include "console/window/window_backend.h"

namespace console::platform {
namespace {

constexpr ConsoleChoice kConsoles[] = {
    {"script", [](const std::string& name) { return makeScriptBackend(name); }},
    {"window", [](const std::string& name) { return makeWindowBackend(name); }},
};

}  // namespace

std::span<const ConsoleChoice> consoles() { return kConsoles; }

std::string_view defaultConsole() { return "window"; }

}  // namespace console::platform
