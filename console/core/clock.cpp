/*
 * Keeps the program's time of day as a base plus the time the backend says has elapsed, both in
 * hundredths of a second. The base is settled at the first reading, or by setClock, and then stays
 * until it is set again or startClock clears it. Readings round to the nearest second, so the
 * shown second changes at hundredth 50, and the waits aim their deadlines at that moment.
 */
#include "console/core/clock.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/keyboard.h"

namespace console {
namespace {

constexpr int64_t kHundredthsPerDay = 24LL * 3600 * 100;
constexpr int64_t kMicrosPerHundredth = 10000;
std::optional<int64_t> gBaseHundredths;  // time of day at backend time 0, once settled
bool gFromMidnight = true;
// Counts the program's own readings and settings of the clock; the waits leave it alone.
uint64_t gClockLooks = 0;

int64_t elapsedHundredths() { return backend().nowMicros() / kMicrosPerHundredth; }

int64_t baseHundredths() {
  if (!gBaseHundredths) {
    gBaseHundredths = backend().startTimeOfDay();
    if (!gBaseHundredths) {
      // Time already elapsed is taken off, because timeOfDayHundredths adds it back.
      gBaseHundredths = gFromMidnight ? 0 : platformTimeOfDay() - elapsedHundredths();
    }
  }
  return *gBaseHundredths;
}

int64_t timeOfDayHundredths() {
  const int64_t h = (baseHundredths() + elapsedHundredths()) % kHundredthsPerDay;
  // The remainder keeps the sign of the sum, so a negative one is lifted by a day.
  return h < 0 ? h + kHundredthsPerDay : h;
}

// Whole seconds of the day, rounded from the hundredths (50 or more count as the next second).
int64_t roundedSeconds() { return (timeOfDayHundredths() + 50) / 100 % (24 * 3600); }

}  // namespace

void startClock(bool fromMidnight) {
  gBaseHundredths.reset();
  gFromMidnight = fromMidnight;
}

int64_t platformTimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto hundredths =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() / 10 %
      100;
  return (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 100 + hundredths;
}

int64_t nextSecondChange() {
  const int64_t elapsed = elapsedHundredths();
  const int64_t phase = timeOfDayHundredths() % 100;
  // At hundredth 30 the change is 20 away, at 70 it is 80 away. At exactly 50 it has just
  // happened, so a full second is due; a zero would end the wait at once.
  int64_t delta = (50 - phase + 100) % 100;
  if (delta == 0) delta = 100;
  return (elapsed + delta) * kMicrosPerHundredth;
}

uint64_t clockLooks() { return gClockLooks; }

void setClock(std::string_view text) {
  ++gClockLooks;
  const auto refuse = [text] {
    fatalError("Illegal function call", "setClock(\"" + std::string(text) + "\")");
  };
  int fields[3] = {0, 0, 0};
  size_t pos = 0;
  for (int field = 0; field < 3; ++field) {
    if (field > 0) {
      if (pos >= text.size() || (text[pos] != ':' && text[pos] != '.')) refuse();
      ++pos;
    }
    int digits = 0;
    // A third digit is left unread, and the separator or end check then refuses it.
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < 2) {
      fields[field] = fields[field] * 10 + (text[pos++] - '0');
      ++digits;
    }
    if (digits == 0) refuse();
  }
  if (pos != text.size() || fields[0] > 23 || fields[1] > 59 || fields[2] > 59) refuse();
  const int64_t target = (fields[0] * 3600LL + fields[1] * 60 + fields[2]) * 100;
  // Chosen so that base plus elapsed gives the target now, at hundredth 0; the next second
  // therefore shows half a second later.
  gBaseHundredths = target - elapsedHundredths();
}

std::string clockText() {
  ++gClockLooks;
  const int64_t s = roundedSeconds();
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return buffer;
}

float clockSeconds() {
  ++gClockLooks;
  return static_cast<float>(roundedSeconds());
}

void waitForKeyOrSecond() { idleUntil(nextSecondChange(), true); }

void waitForSecond() { idleUntil(nextSecondChange(), false); }

}  // namespace console
