// The backend of the running program, which runMain (or a test) installs before the console is
// used.
#include "console/core/backend.h"

#include <cstdio>
#include <cstdlib>

namespace console {
namespace {

std::unique_ptr<Backend> gBackend;

}  // namespace

Backend& backend() {
  if (!gBackend) {
    std::fprintf(stderr, "console used before runMain installed a backend\n");
    std::abort();
  }
  return *gBackend;
}

void installBackend(std::unique_ptr<Backend> backend) { gBackend = std::move(backend); }

DisplayKind displayKind() { return gBackend ? gBackend->displayKind() : DisplayKind::colour80; }

}  // namespace console
