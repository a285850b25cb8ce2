// The program's one random generator: its start state, the same in every run.
#pragma once

namespace console {

void resetRandom();

}  // namespace console
