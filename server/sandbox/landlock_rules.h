// Landlock for a game: its writable paths with every file right, its read-only paths with reading
// and execution, nothing else of the file system; where the kernel can, no TCP and no signals or
// abstract sockets outside the game. Built and applied in the child with system calls alone.
#pragma once

#include <string>
#include <vector>

namespace server::sandbox {

// The Landlock ABI version the kernel offers; 0 when it has none (too old, or not enabled).
int landlockAbi();

// Restricts the calling process. Paths in readOnly that do not exist are passed over; a writable
// path that does not exist fails. Returns 0, or an errno with `step` naming what failed.
// Allocates nothing.
int applyLandlock(const std::vector<std::string>& writable,
                  const std::vector<std::string>& readOnly, const char*& step);

}  // namespace server::sandbox
