// The 16 colours of the text screen as 24-bit 0xRRGGBB values, in the order of the colour
// numbers (0 black ... 6 brown, the dark yellow AA5500 ... 15 bright white): the one table of the
// terminal's direct colours and of the window's pixels.
#pragma once

#include <array>
#include <cstdint>

namespace console {

inline constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace console
