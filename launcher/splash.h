// The launcher: the title splash, the start key, the memory check and the hand-over to the menu
// program.
#pragma once

#include <array>
#include <string_view>

namespace launcher {

inline constexpr int kLogoRows = 8;
// The logo's rows from top (row 6) to bottom (row 13); '#' stands for character 223.
extern const std::array<std::string_view, kLogoRows> kLogo;
inline constexpr int kMemoryNeeded = 22000;

void run();

}  // namespace launcher
