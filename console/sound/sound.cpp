// The sound operations: tunes, tones and the bell through the queue, the music settings that
// persist between tunes, and the choice of sink, made at the first sound of a program run.
#include "console/sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/sound/music_macro.h"
#include "console/sound/sound_queue.h"
#include "console/sound/sound_sink.h"

namespace console {
namespace {

sound::MusicSettings gSettings;
std::unique_ptr<sound::SoundSink> gSink;

// The file of ISKARN_SOUND_FILE records the sound; otherwise the backend's route decides: the
// audio device plays, or, where none opens, silence on the program's clock; or the timeline is
// silence on the program's (in the scripted console virtual) clock.
// The device is only opened here, at the first sound.
std::unique_ptr<sound::SoundSink> chooseSink() {
  std::unique_ptr<sound::SoundSink> chosen;
  if (const char* file = std::getenv("ISKARN_SOUND_FILE"); file && *file) {
    chosen = sound::makeWavSink(file);
  } else if (backend().soundRoute() == SoundRoute::device) {
    chosen = sound::makeDeviceSink();
  } else if (backend().soundRoute() == SoundRoute::deviceOnProgramClock) {
    if (auto device = sound::makeDeviceSink()) chosen = sound::makePacedSink(std::move(device));
  }
  return chosen ? std::move(chosen) : sound::makeSilentSink();
}

// A console whose route changes within a program (a resumed sitting, silent while it replays,
// goes live on the device) gets the sink of its new route once the old one has nothing queued.
// A sound file is one file for the whole program and is never chosen again.
SoundRoute gChosenFor = SoundRoute::timeline;

bool soundFileNamed() {
  const char* file = std::getenv("ISKARN_SOUND_FILE");
  return file && *file;
}

sound::SoundSink& sink() {
  const SoundRoute route = backend().soundRoute();
  if (gSink && route != gChosenFor && !soundFileNamed()) {
    const int64_t now = backend().nowMicros();
    const sound::SinkCounts counts = gSink->counts(now);
    if (counts.finished == counts.pushed) {
      gSink->close(now);
      gSink.reset();
    }
  }
  if (!gSink) {
    gSink = chooseSink();
    gChosenFor = route;
  }
  return *gSink;
}

void queue(const sound::ToneEntry& entry, sound::SoundMode mode) {
  sound::queueEntry(sink(), entry, mode);
}

std::string shortened(std::string_view text) {
  constexpr size_t kShown = 60;
  return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

}  // namespace

void playTune(std::string_view macro) {
  const sound::MacroResult tune = sound::parseMacro(macro, gSettings);
  gSettings = tune.settings;
  for (const sound::MacroEntry& entry : tune.entries) queue(entry.tone, entry.mode);
  if (tune.fault) {
    fatalError("Illegal function call", "playTune \"" + shortened(macro) + "\" " + *tune.fault);
  }
}

void tone(int frequency, float ticks) {
  if (frequency < 37 || frequency > 32767 || !(ticks >= 0.0f && ticks < 65536.0f)) {
    fatalError("Illegal function call",
               "tone(" + std::to_string(frequency) + ", " + numberText(ticks) + ")");
  }
  if (ticks == 0.0f) {
    sound::stopAll();
    return;
  }
  // From 2048 ticks (and just below it, where the rounding reaches 65536) the longest entry plays.
  const long units = std::min<long>(sound::kLongestEntryUnits,
                                    std::lround(static_cast<double>(ticks) * sound::kUnitsPerTick));
  queue({frequency, static_cast<int>(units)}, gSettings.mode);
}

void beep() { queue({800, 4 * sound::kUnitsPerTick}, gSettings.mode); }

namespace sound {

void stopAll() {
  if (gSink) gSink->clear(backend().nowMicros());
}

void resetDefaults() {
  stopAll();
  gSettings = MusicSettings{};
}

// The program ends: the sink is closed, and a program started after this one in the same
// process (as tests do) begins as a fresh run would, with no sink and the default settings.
void shutdown() {
  if (gSink) {
    gSink->close(backend().nowMicros());
    gSink.reset();
  }
  gSettings = MusicSettings{};
}

}  // namespace sound
}  // namespace console
