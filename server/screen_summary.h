// What the lobby says of a game from what its programs show: the screen it is on (by the program
// that runs) and the character's name, read from the land's status line while the game shows it.
#pragma once

#include <string>
#include <string_view>

#include "console/window/window_protocol.h"

namespace server {

// The lobby's word for the screen of a program: "title", "menu" or "land".
std::string screenOfProgram(std::string_view program);
// The program a sitting runs after `previous` hands over (launcher, then the menu and the game
// in turn), for programs that do not name themselves.
std::string programAfter(std::string_view previous);
// The character's name on the land's screen ("ABRAND" of "ABRAND the WARRIOR" on row 20), or ""
// when the screen shows none.
std::string characterOnScreen(const console::window::Cells& cells);

}  // namespace server
