// The program's one random generator, the whole-number rule and the memory query.
#include "console/core/random.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/core/backend.h"

namespace console {
namespace {

// A 64-bit linear congruential generator. Its low 32 bits form a full-period generator of their
// own, so after any draw they differ from where they started: a reseed, which replaces only the
// high 32 bits, then yields a new sequence, while the same seed from the start state repeats.
constexpr uint64_t kStartState = 0x853C49E6748FEA9BULL;
uint64_t gState = kStartState;

}  // namespace

void resetRandom() { gState = kStartState; }

float random() {
  gState = gState * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<float>(gState >> 40) / 16777216.0f;
}

void seedRandom(int n) {
  if (n < -32768 || n > 32767) fatalError("Overflow", "seedRandom(" + std::to_string(n) + ")");
  const uint64_t high =
      (static_cast<uint64_t>(static_cast<uint16_t>(n)) * 0x9E3779B1ULL) ^ 0x5DEECE66ULL;
  gState = (high << 32) | (gState & 0xFFFFFFFFULL);
}

int16_t toWhole(double value) {
  const double whole = std::round(value);  // halves away from zero
  if (!(whole >= -32768.0 && whole <= 32767.0)) {
    fatalError("Overflow", "converting " + std::to_string(value) + " to a whole number");
  }
  return static_cast<int16_t>(whole);
}

int freeMemory() {
  // A console on virtual time may pretend to have less memory, to test the launcher's check.
  if (backend().usesVirtualTime()) {
    if (const char* setting = std::getenv("ISKARN_FREE_MEMORY"); setting && *setting) {
      return std::atoi(setting);
    }
  }
  return 65535;
}

}  // namespace console
