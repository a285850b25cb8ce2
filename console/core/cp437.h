// Code page 437 as Unicode: the one table that the terminal, the window and the screen dump use.
// Codes 0, 32 and 255 show as a blank.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace console {

extern const std::array<char32_t, 256> kCp437;
std::string cp437Utf8(uint8_t code);     // the glyph of `code` as UTF-8
std::string utf8Of(char32_t codePoint);  // any character of the basic plane as UTF-8
// The key code 128-255 that a character beyond ASCII types, or 0 where code page 437 has no glyph
// for it (the no-break space types 255, which shows as a blank).
int cp437KeyOf(char32_t codePoint);

}  // namespace console
