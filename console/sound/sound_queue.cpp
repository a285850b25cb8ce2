#include "console/sound/sound_queue.h"

#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/keyboard.h"
#include "console/core/program_end.h"

namespace console::sound {
namespace {

// Waits until `done` holds. The keys that arrive meanwhile go to the type-ahead (from a keyboard
// all of them, on virtual time only recorded ones: the player acts only on the program's empty key
// polls), and the break key among them ends the program.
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
    console.collectArrivals(typeAhead());
    if (takeBreakRequest()) endOnBreak();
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
