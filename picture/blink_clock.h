// The display's two blink rhythms at 70 frames a second: blinking text toggles every 16 frames
// (about 0.23 s on, 0.23 s off) and the cursor every 8. Times are milliseconds since the host
// started; both rhythms start in their on phase at 0.
#pragma once

#include <cstdint>

namespace picture {

struct BlinkPhase {
  bool textOn = true;
  bool cursorOn = true;
  bool operator==(const BlinkPhase&) const = default;
};

inline constexpr uint64_t kFramesPerSecond = 70;
inline constexpr uint64_t kTextBlinkFrames = 16;
inline constexpr uint64_t kCursorBlinkFrames = 8;

BlinkPhase blinkPhaseAt(uint64_t ms);
// The first moment after `ms` at which a phase that matters turns (only those whose flag is
// set); UINT64_MAX when neither matters.
uint64_t nextBlinkChange(uint64_t ms, bool textBlinks, bool cursorBlinks);

}  // namespace picture
