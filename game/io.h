// Small screen and keyboard idioms the game's routines share: printing at a position, clearing
// whole-row bands, and the key waits that never burn the processor.
#pragma once

#include <string>
#include <string_view>

namespace game {

void printAt(int row, int col, std::string_view text);  // cursor hidden, current colour
void clearRows(int top, int bottom);                     // rows top-bottom, fill attribute 7
std::string blanks(int n);
// Polls until the keyboard delivers something (one character, or two for an extended key).
std::string waitAnyKey();
// Polls until exactly one character arrives; empty polls and extended keys are ignored.
std::string waitSingleChar();

}  // namespace game
