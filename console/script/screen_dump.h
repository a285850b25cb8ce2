// The screen dump of the scripted console: 25 rows of glyphs, 25 rows of attribute bytes in hex.
#pragma once

#include <string>

#include "console/core/screen_store.h"

namespace console {

std::string screenDump(const ScreenStore& screen);

}  // namespace console
