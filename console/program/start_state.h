// What a program run starts from, for runMain and for tests that need a fresh program.
#pragma once

namespace console {

// The whole console as a program finds it at start (screen, clock, keys, random, files).
void resetConsoleForStart(bool clockFromMidnight);

}  // namespace console
