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
// Ends the program on the break key as exitProgram does, with the report "*Break*" on the screen
// and, once the terminal is the shell's again, on standard error.
[[noreturn]] void endOnBreak();
// Shows the screen, then sleeps until `deadline` (backend time) or, with wakeOnKey, a key.
void idleUntil(int64_t deadline, bool wakeOnKey);

}  // namespace console
