// The menu program's hub: the title box, the four choices and the dispatch to the legend, the
// instructions, the game program or the end. Every visit of the menu starts from a cleared
// screen with all the program's variables reset.
#pragma once

namespace menu {

// The program's start: the screen set-up, then the menu, until a hand-over or the end.
[[noreturn]] void startMenuProgram();

// Draws the menu, waits for a choice and carries it out; returns when the pager is left.
void showMenu();

}  // namespace menu
