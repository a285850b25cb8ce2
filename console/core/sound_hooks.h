// The two sounds the core makes of its own accord: the bell of a printed code 7 and the silence
// the break key brings. The sound sits above the core, so the program's start connects them to it;
// until then neither does anything.
#pragma once

namespace console {

struct SoundHooks {
  void (*bell)() = nullptr;
  void (*stop)() = nullptr;
};

void connectSound(SoundHooks hooks);
void ringBell();
void stopSound();

}  // namespace console
