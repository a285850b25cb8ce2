/*
 * Holds one pair of sound callbacks for the program and skips a call while its callback is null.
 */
#include "console/core/sound_hooks.h"

namespace console {
namespace {

SoundHooks gHooks;

}  // namespace

void connectSound(SoundHooks hooks) { gHooks = hooks; }

void ringBell() {
  if (gHooks.bell) gHooks.bell();
}

void stopSound() {
  if (gHooks.stop) gHooks.stop();
}

}  // namespace console
