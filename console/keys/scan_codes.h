// The scan codes of the two-character keys (code 0, then the scan code): the one table that the
// key decoders of every backend and the programs' readers of keys share.
#pragma once

#include <array>

namespace console::scan {

inline constexpr int kBackTab = 15;  // Shift+Tab
inline constexpr int kF1 = 59;       // F1-F10 are kF1 to kF1 + 9
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPgUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPgDn = 81;
inline constexpr int kIns = 82;
inline constexpr int kDel = 83;
inline constexpr int kF11 = 133;  // F11 and F12 are kF11 and kF11 + 1

// With Num Lock off the keypad digits deliver the cursor keys: 0 Ins, 1 End, 2 Down, 3 PgDn,
// 4 Left, 5 nothing (0), 6 Right, 7 Home, 8 Up, 9 PgUp.
inline constexpr std::array<int, 10> kKeypadDigit = {kIns, kEnd,   kDown, kPgDn, kLeft,
                                                     0,    kRight, kHome, kUp,   kPgUp};

// Alt with a letter delivers the scan code of the letter's key, 'a' to 'z'.
inline constexpr std::array<int, 26> kAltLetter = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                   36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                   31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace console::scan
