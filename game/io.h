// Small screen and keyboard idioms the game's routines share: printing at a position, clearing
// whole-row bands, and the key waits that never burn the processor.
#pragma once

#include <string>
#include <string_view>

namespace game {

void printAt(int row, int col, std::string_view text);  // cursor hidden, current colour
void clearRows(int top, int bottom);                    // rows top-bottom, fill attribute 7
std::string blanks(int n);
// A key in "a".."z" as its capital (upcaseKey); any other key as it is.
std::string capitalized(const std::string& key);
// The value of a key read as a decimal number: a digit's value, otherwise 0.
int digitValue(const std::string& key);
// The start of a timed wait: a clockSeconds reading, held wider than 16 bits because the seconds
// of the day pass 32767 after nine hours.
long clockStart();
// Whether `secs` seconds have passed since `start`; a clock that wrapped at midnight ends the wait.
bool secondsPassed(long start, int secs);
// Polls until the keyboard delivers something (one character, or two for an extended key).
std::string waitAnyKey();
// Polls until exactly one character arrives; empty polls and extended keys are ignored.
std::string waitSingleChar();

}  // namespace game
