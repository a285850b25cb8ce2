#include "console/sound/sound_queue.h"

#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/keyboard.h"
#include "console/core/program_end.h"

namespace console::sound {
namespace {

// Ends as exitProgram does, with the report on the screen and, once the terminal is the
// shell's again, on standard error.
[[noreturn]] void endOnBreak() {
  constexpr const char* kReport = "*Break*";
  endLine();
  printText(kReport);
  endLine();
  throw ProgramEnd{ProgramEnd::Kind::exit, kReport, ""};
}

// Waits until `done` holds. In the terminal the keys that arrive meanwhile go to the type-ahead,
// and the break key ends the program; on virtual time the player only acts on the program's empty
// key polls, so its keys are left alone here.
template <typename Done>
void waitUntilDone(SoundSink& sink, Done done) {
  Backend& console = backend();
  if (done(sink.counts(console.nowMicros()))) return;
  const bool virtualTime = console.usesVirtualTime();
  // A break key met while the program polled did not end it; only one during this wait does.
  takeBreakRequest();
  for (;;) {
    const int64_t now = console.nowMicros();
    if (done(sink.counts(now))) return;
    idleUntil(sink.nextCheckMicros(now), !virtualTime);
    if (!virtualTime) {
      console.collectKeys(typeAhead());
      if (takeBreakRequest()) endOnBreak();
    }
  }
}

}  // namespace

void queueEntry(SoundSink& sink, const ToneEntry& entry, SoundMode mode) {
  waitUntilDone(sink,
                [](const SinkCounts& c) { return c.pushed - c.started < kBackgroundCapacity; });
  sink.push(entry, backend().nowMicros());
  if (mode == SoundMode::foreground) {
    const uint64_t earlier = sink.counts(backend().nowMicros()).pushed - 1;
    waitUntilDone(sink, [earlier](const SinkCounts& c) { return c.finished >= earlier; });
  }
}

}  // namespace console::sound
