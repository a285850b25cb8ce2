// The time-of-day clock of the running program, in hundredths of a second, kept on the backend's
// monotonic time so that the scripted console's virtual time drives it too.
#pragma once

#include <cstdint>

namespace console {

// Program start: the clock shows the platform's time of day, or 00:00:00 in the scripted console.
void startClock(bool fromMidnight);
// Backend time at which clockSeconds() next changes.
int64_t nextSecondChange();

}  // namespace console
