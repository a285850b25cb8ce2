#include "picture/blink_clock.h"

#include <algorithm>
#include <cstdint>

namespace picture {
namespace {

// Phase n of a rhythm of `frames` lasts from n * frames / 70 s up to (n + 1) * frames / 70 s.
uint64_t phaseIndex(uint64_t ms, uint64_t frames) {
  return ms * kFramesPerSecond / (frames * 1000);
}

// The first whole millisecond at which phase `index` + 1 has begun.
uint64_t phaseStart(uint64_t index, uint64_t frames) {
  const uint64_t numerator = index * frames * 1000;
  return (numerator + kFramesPerSecond - 1) / kFramesPerSecond;
}

uint64_t nextTurn(uint64_t ms, uint64_t frames) {
  return phaseStart(phaseIndex(ms, frames) + 1, frames);
}

}  // namespace

BlinkPhase blinkPhaseAt(uint64_t ms) {
  return {phaseIndex(ms, kTextBlinkFrames) % 2 == 0, phaseIndex(ms, kCursorBlinkFrames) % 2 == 0};
}

uint64_t nextBlinkChange(uint64_t ms, bool textBlinks, bool cursorBlinks) {
  uint64_t next = UINT64_MAX;
  if (textBlinks) next = std::min(next, nextTurn(ms, kTextBlinkFrames));
  if (cursorBlinks) next = std::min(next, nextTurn(ms, kCursorBlinkFrames));
  return next;
}

}  // namespace picture
