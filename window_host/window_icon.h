// The project's icon for the window (_NET_WM_ICON, which docks and task bars show): the castle of
// the desktop entry's icon in the game's yellow on black over a strip of green, a tile with
// rounded corners. The icon's drawing is on a grid of 16 x 16 units, so the same grid is drawn
// here at any whole multiple of 16 pixels. Pure.
#pragma once

#include <cstdint>
#include <vector>

namespace window_host {

inline constexpr int kIconUnits = 16;

// size x size pixels (size a multiple of 16), 0xAARRGGBB, row by row from the top left.
std::vector<uint32_t> windowIcon(int size);

}  // namespace window_host
