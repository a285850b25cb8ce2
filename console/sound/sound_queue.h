// Adding one entry to the sound queue by the mode rule: background waits only while 256 entries
// are waiting; foreground also waits, once the entry is queued, until every earlier entry has
// finished, so it returns as its own entry starts. The break key during such a wait ends the
// program with "*Break*".
#pragma once

#include "console/sound/music_macro.h"
#include "console/sound/sound_sink.h"

namespace console::sound {

inline constexpr uint64_t kBackgroundCapacity = 256;

void queueEntry(SoundSink& sink, const ToneEntry& entry, SoundMode mode);

}  // namespace console::sound
