// What a game's child process does to itself between fork and exec, before it becomes the
// launcher: the seam where the sandbox closes in. Only async-signal-safe calls may be made here.
#pragma once

namespace server {

// Returns false when the child must not go on (it then ends at once, never running a program).
bool prepareGameChild();

}  // namespace server
