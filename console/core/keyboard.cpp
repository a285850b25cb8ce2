// The keyboard: the type-ahead buffer filled by the backend, and the waits of the polling loops.
#include "console/core/keyboard.h"

#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/program_end.h"
#include "console/core/screen_store.h"

namespace console {
namespace {

KeyQueue gTypeAhead;
bool gBreakRequested = false;

}  // namespace

KeyQueue& typeAhead() { return gTypeAhead; }

bool takeBreakRequest() {
  const bool requested = gBreakRequested;
  gBreakRequested = false;
  return requested;
}

void noteBreakRequest() { gBreakRequested = true; }

void endOnBreak() {
  constexpr const char* kReport = "*Break*";
  endLine();
  printText(kReport);
  endLine();
  throw ProgramEnd{ProgramEnd::Kind::exit, kReport, ""};
}

void idleUntil(int64_t deadline, bool wakeOnKey) {
  backend().present(screenStore());
  backend().waitUntil(deadline, wakeOnKey);
}

std::string pollKey() {
  if (gTypeAhead.empty()) {
    backend().present(screenStore());
    backend().collectKeys(gTypeAhead);
    if (gTypeAhead.empty()) return "";
  }
  return gTypeAhead.pop();
}

void flushKeys() {
  backend().discardInput();
  gTypeAhead.clear();
}

// Num Lock and Ctrl are the terminal's business: the keypad always delivers its cursor codes.
void resetKeyFlags() {}

std::string upcaseKey(std::string_view key) {
  if (key.size() != 1) fatalError("Illegal function call", "upcaseKey");
  return std::string(1, static_cast<char>(static_cast<unsigned char>(key[0]) - 32));
}

}  // namespace console
