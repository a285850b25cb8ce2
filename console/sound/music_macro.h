// The music macro language: a pure parser from macro text and the running music settings to the
// queue entries the macro makes, each with the mode it is queued in, and the settings it leaves.
// Durations are whole units of 1/32 clock tick; a malformed macro yields the entries before the
// fault and a description of where it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/sound/sound_entry.h"

namespace console::sound {

enum class SoundMode { foreground, background };
enum class Articulation { legato, normal, staccato };

struct MusicSettings {
  SoundMode mode = SoundMode::foreground;
  Articulation articulation = Articulation::normal;
  int tempo = 120;  // quarter notes a minute, 32-255
  int length = 4;   // 1 whole note ... 64 sixty-fourth
  int octave = 4;   // 0-6
  bool operator==(const MusicSettings&) const = default;
};

struct MacroEntry {
  ToneEntry tone;
  SoundMode mode = SoundMode::foreground;
  bool operator==(const MacroEntry&) const = default;
};

struct MacroResult {
  std::vector<MacroEntry> entries;
  MusicSettings settings;
  std::optional<std::string> fault;  // set when the macro is malformed: where it went wrong
};

MacroResult parseMacro(std::string_view macro, const MusicSettings& settings);

// Semitone 0 is C, 11 is B; octave 0-6.
int noteFrequency(int octave, int semitone);
// D of a note or rest: 139776 / (tempo * length), then D * 3 / 2 for each dot.
int noteUnits(int tempo, int length, int dots);

}  // namespace console::sound
