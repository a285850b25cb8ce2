// The time-of-day clock of the running program, in hundredths of a second, kept on the backend's
// monotonic time so that the scripted console's virtual time drives it too.
#pragma once

#include <cstdint>

namespace console {

// Program start: the clock shows the time of day the backend names (a replay's), else the
// platform's time of day, or 00:00:00 (fromMidnight: the scripted console). Which it is is
// settled when the clock is first read, so that a script is read no earlier than it must be.
void startClock(bool fromMidnight);
// The platform's time of day now, in hundredths.
int64_t platformTimeOfDay();
// Backend time at which clockSeconds() next changes.
int64_t nextSecondChange();
// How often the program has read or set the clock: two waits between which it did not cannot
// be told apart from one by the program (the scripted console lets virtual time jump there).
uint64_t clockLooks();

}  // namespace console
