// The seam between the console library and what shows it: a backend presents the cell store,
// collects keys, keeps the program's monotonic time and sleeps until input or a deadline.
// Only the terminal backend drives a terminal and only the scripted backend keeps virtual time;
// the rest of the library asks no more of a backend than its traits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "console/console.h"
#include "console/core/key_queue.h"
#include "console/core/screen_store.h"

namespace console {

// The audio device (silence on the program's clock where none opens); the device for the ear
// while the waits for the sound follow the program's clock, as a recording or a replay needs
// them; or silence on the program's clock alone.
enum class SoundRoute { device, deviceOnProgramClock, timeline };

// How a replay being watched stands: playing, paused by the viewer, or at the end of its
// recording (its last screen held until the viewer stops it).
enum class ReplayState { playing, paused, ended };

class Backend {
 public:
  virtual ~Backend() = default;

  virtual DisplayKind displayKind() const = 0;
  // Shows what changed in the cell store and the cursor since the last call.
  virtual void present(const ScreenStore& screen) = 0;
  // The program found no key waiting: move the keys that have arrived into `keys`. The scripted
  // backend lets its player act here (press a key, dump the screen, start a wait).
  virtual void collectKeys(KeyQueue& keys) = 0;
  // The program waits for the sound: move the keys that have arrived of their own accord into
  // `keys` (all of them from a keyboard; from a script only the recorded keys that are due, for
  // the scripted player acts only on empty polls).
  virtual void collectArrivals(KeyQueue& keys) {
    if (!usesVirtualTime()) collectKeys(keys);
  }
  // Throws away keys that have arrived but are not yet in the type-ahead.
  virtual void discardInput() = 0;
  // Microseconds since the program started (virtual time in the scripted console).
  virtual int64_t nowMicros() = 0;
  // Blocks until nowMicros() reaches `deadline` or, with wakeOnKey, until a key may be waiting.
  virtual void waitUntil(int64_t deadline, bool wakeOnKey) = 0;
  // The program ends or hands over: final presentation (the scripted dump), then the terminal is
  // left in a state fit for exec (handOver) or restored for the shell (!handOver).
  virtual void finish(const ScreenStore& screen, bool handOver) = 0;
  // After a failed exec the terminal must be restored fully.
  virtual void restoreAfterFailedHandOver() = 0;

  // Virtual time: it starts at 00:00:00 and passes only while the program waits, and the player
  // acts only when the program polls and finds no key waiting (so a wait that is not a key poll
  // leaves the keys alone). Such a console is a test run, which may pretend to have less memory.
  virtual bool usesVirtualTime() const = 0;
  // Where the sound goes when no file records it.
  virtual SoundRoute soundRoute() const = 0;
  // The time of day, in hundredths, that the program's clock shows at nowMicros() 0, when the
  // console decides it (a recording's replay); otherwise the platform's time of day, or midnight
  // on virtual time. Asked when the clock is first read, not before.
  virtual std::optional<int64_t> startTimeOfDay() { return std::nullopt; }
  // A replay tells the view it shows through how it stands now, for a view that says so beside
  // the screen (the page); the others show the screen alone.
  virtual void showReplayState(ReplayState) {}
};

// The backend of the running program; set once by runMain.
Backend& backend();
void installBackend(std::unique_ptr<Backend> backend);

}  // namespace console
