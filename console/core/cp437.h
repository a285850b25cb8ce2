// Code page 437 as Unicode: the one table that both the terminal and the screen dump use.
// Codes 0, 32 and 255 show as a blank.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace console {

extern const std::array<char32_t, 256> kCp437;
std::string cp437Utf8(uint8_t code);  // the glyph of `code` as UTF-8

}  // namespace console
