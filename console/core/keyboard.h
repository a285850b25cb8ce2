// The library's keyboard state shared by its parts: the type-ahead buffer, the break request the
// break key leaves for a sound wait, and waiting with the screen shown.
#pragma once

#include <cstdint>

#include "console/core/key_queue.h"

namespace console {

KeyQueue& typeAhead();
// True once after the break key (code 3) has arrived.
bool takeBreakRequest();
void noteBreakRequest();
// Shows the screen, then sleeps until `deadline` (backend time) or, with wakeOnKey, a key.
void idleUntil(int64_t deadline, bool wakeOnKey);

}  // namespace console
