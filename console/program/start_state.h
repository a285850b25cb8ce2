// What a program run starts from, for runMain and for tests that need a fresh program.
#pragma once

namespace console {

void resetRandom();  // the generator's start state, the same in every run
// The whole console as a program finds it at start (screen, clock, keys, random, files).
void resetConsoleForStart(bool clockFromMidnight);

}  // namespace console
