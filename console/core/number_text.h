// The text forms of numbers: numberText (sign character, at most seven significant digits) and
// the fixed-width "#" fields. Pure functions, shared by the screen and the file layer.
#pragma once

#include <string>

namespace console {

std::string numberText(float value);
// The field text of printFormatted for a format of `width` '#' characters.
std::string formattedText(int width, float value);

}  // namespace console
