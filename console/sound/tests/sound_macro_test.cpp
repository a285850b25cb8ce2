/*
 * Checks how tune macros become tones: the rounding of pitches and lengths, the split of a note
 * into sound and silence, malformed input, and the settings that one macro hands to the next. The
 * first two tests call the pitch and duration functions directly; the others run parseMacro() and
 * look at its entries, fault and settings. Two whole tunes come last, the second parsed both from
 * the defaults and from the settings the first leaves behind.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "console/sound/music_macro.h"

namespace console::sound {

// Lets a failed comparison show readable entries. GoogleTest finds it by argument-dependent
// lookup, so it has to stay outside the unnamed namespace below.
void PrintTo(const ToneEntry& entry, std::ostream* out) {
  *out << "{" << entry.frequency << " Hz, " << entry.units << "}";
}

namespace {

constexpr const char* kStartTune =
    "mbt100l4o2mla.b-8a8b-8o3c.fp8o2f.g8f8g8a8b-8a8gp8t100l4o2mla.b-8a8b-8o3c.fp8o2a.g8f8g8ffp8";
constexpr const char* kBarrierTune = "mbo1mll64gabo2c8p8c8p8c8p16d16e8p16o1g16a8p8a8p8a8p8a8";

std::vector<ToneEntry> tones(const MacroResult& result) {
  std::vector<ToneEntry> out;
  for (const MacroEntry& entry : result.entries) out.push_back(entry.tone);
  return out;
}

// Silent entries count too, so this is the tune's whole playing time and not just its sounding
// part.
int totalUnits(const MacroResult& result) {
  int total = 0;
  for (const MacroEntry& entry : result.entries) total += entry.tone.units;
  return total;
}

TEST(MusicMacro, PitchTableRoundsOctaveSixThenHalvesWithHalvesUp) {
  const int octaveSix[12] = {4186, 4435, 4699, 4978, 5274, 5588,
                             5920, 6272, 6645, 7040, 7459, 7902};
  for (int semitone = 0; semitone < 12; ++semitone) {
    EXPECT_EQ(noteFrequency(6, semitone), octaveSix[semitone]) << semitone;
  }
  // These cases need a single rounding after the whole division. C in octave 3 is 4186 / 8 =
  // 523.25, so 523; rounding at every halving would go 2093, 1047, 524.
  struct Case {
    int octave, semitone, hz;
  } cases[] = {
      {2, 9, 440},   // A
      {3, 0, 523},   // C
      {1, 7, 196},   // G
      {2, 8, 415},   // G#
      {3, 5, 699},   // F: 5588 / 8 = 698.5 rounds up
      {2, 5, 349},   // F: 349.25
      {0, 0, 65},    // C: 65.4
      {0, 11, 123},  // B: 123.47
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noteFrequency(c.octave, c.semitone), c.hz) << c.octave << "/" << c.semitone;
  }
}

TEST(MusicMacro, NoteDurationsAndDots) {
  // The values fit a quarter note cut to whole units, then scaled by 4 / length and by 3 / 2 for
  // each dot, dropping the fraction each time: at tempo 100, 349 becomes 523 and then 784. Forty
  // dots would pass 65535, so the length stops there.
  struct Case {
    int tempo, length, dots, units;
  } cases[] = {
      {100, 4, 0, 349}, {100, 4, 1, 523}, {100, 4, 2, 784}, {120, 4, 0, 291},
      {100, 8, 0, 174}, {255, 64, 0, 8},  {32, 1, 0, 4368}, {32, 1, 40, 65535},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noteUnits(c.tempo, c.length, c.dots), c.units)
        << c.tempo << " " << c.length << " " << c.dots;
  }
}

TEST(MusicMacro, NotesRestsAndArticulation) {
  // Sound and silence are cut to whole units separately, so a normal quarter of 291 gives 254 + 36
  // = 290 and loses a unit. Staccato sounds three quarters, 218, and is silent for 72. Legato
  // gives one entry with no silence, a rest gives one silent entry, and a rest of length 0 gives
  // none, even with dots.
  struct Case {
    const char* macro;
    std::vector<ToneEntry> entries;
  } cases[] = {
      // The start tune's first note: tempo 100, legato, dotted quarter.
      {"t100l4o2mla.", {{440, 523}}},
      // Normal articulation: 291 * 7 / 8 sounds, 291 / 8 is silent.
      {"t120l4o2a", {{440, 254}, {0, 36}}},
      {"t120l4o2ms a", {{440, 218}, {0, 72}}},
      {"o2a-", {{415, 254}, {0, 36}}},
      {"o2g#", {{415, 254}, {0, 36}}},
      {"o2g+", {{415, 254}, {0, 36}}},
      {"o3c8.", {{523, 189}, {0, 27}}},  // 145 * 3 / 2 = 217
      {"mlo2a16b", {{440, 72}, {494, 291}}},
      {"ml l8 o2 a b2", {{440, 145}, {494, 582}}},
      {"p4", {{0, 291}}},
      {"p4.", {{0, 436}}},
      {"p0", {}},
      {"p0..", {}},
      // Blanks and ";" are ignored; letters in either case.
      {"T 120 ; O2 ML A 8 .", {{440, 217}}},
      {"", {}},
      {" ; ", {}},
  };
  for (const Case& c : cases) {
    const MacroResult result = parseMacro(c.macro, MusicSettings{});
    EXPECT_FALSE(result.fault) << c.macro << ": " << result.fault.value_or("");
    EXPECT_EQ(tones(result), c.entries) << c.macro;
  }
}

TEST(MusicMacro, MalformedMacrosStopAfterTheEntriesBeforeTheFault) {
  // Each string goes wrong at its first command, hence no entries at all. T31 and T256 lie just
  // outside the tempos 32 and 255 used above, and A0 is refused although P0 is a valid empty rest.
  const char* faults[] = {"C-",  "c-", "B#", "E#", "e+",  "F-", "T31", "T256", "T",           "L0",
                          "L65", "L",  "O7", "O",  "P65", "P",  "A0",  "A65",  "X",           "N10",
                          "V5",  ">",  "<",  "MX", "M",   ".",  "#",   "O-1",  "T99999999999"};
  for (const char* fault : faults) {
    const MacroResult result = parseMacro(fault, MusicSettings{});
    EXPECT_TRUE(result.fault) << fault;
    EXPECT_TRUE(result.entries.empty()) << fault;
  }
  const MacroResult partial = parseMacro("mlo2ab C-", MusicSettings{});
  // Must stop the test here, since the next line dereferences the fault.
  ASSERT_TRUE(partial.fault);
  EXPECT_NE(partial.fault->find("C-"), std::string::npos) << *partial.fault;
  EXPECT_EQ(tones(partial), (std::vector<ToneEntry>{{440, 291}, {494, 291}}));
}

TEST(MusicMacro, SettingsPersistAndEachEntryKeepsItsMode) {
  // Each staccato note makes two entries, sound and silence, so entry 2 is the sounding part of
  // the second note, the first one after "mb".
  const MacroResult first = parseMacro("t100 o2 l8 ms a mb a", MusicSettings{});
  ASSERT_FALSE(first.fault);
  ASSERT_EQ(first.entries.size(), 4u);
  EXPECT_EQ(first.entries[0].mode, SoundMode::foreground);
  EXPECT_EQ(first.entries[1].mode, SoundMode::foreground);
  EXPECT_EQ(first.entries[2].mode, SoundMode::background);
  EXPECT_EQ(first.settings,
            (MusicSettings{SoundMode::background, Articulation::staccato, 100, 8, 2}));

  // The next macro starts from the settings the last one left.
  const MacroResult second = parseMacro("a", first.settings);
  // An eighth at tempo 100 is 174 units: three quarters sound for 130 and one quarter is silent
  // for 43.
  EXPECT_EQ(tones(second), (std::vector<ToneEntry>{{440, 130}, {0, 43}}));
  EXPECT_EQ(second.entries[0].mode, SoundMode::background);
  EXPECT_EQ(second.settings, first.settings);

  // No notes here: settings change even when a macro yields no entries, and the later "ml"
  // overrides "mn".
  const MacroResult back = parseMacro("mf mn ml", first.settings);
  EXPECT_EQ(back.settings.mode, SoundMode::foreground);
  EXPECT_EQ(back.settings.articulation, Articulation::legato);
}

TEST(MusicMacro, TheStartTune) {
  const MacroResult tune = parseMacro(kStartTune, MusicSettings{});
  ASSERT_FALSE(tune.fault);
  // The four phrases last 2091, 2090, 2091 and 1917 units. Legato gives each note a single entry,
  // so 26 notes and 4 rests make 30.
  EXPECT_EQ(totalUnits(tune), 8189);
  EXPECT_EQ(tune.entries.size(), 30u);
  for (const MacroEntry& entry : tune.entries) EXPECT_EQ(entry.mode, SoundMode::background);
  const std::vector<ToneEntry> all = tones(tune);
  const std::vector<ToneEntry> firstPhrase(all.begin(), all.begin() + 7);
  EXPECT_EQ(firstPhrase,
            (std::vector<ToneEntry>{
                {440, 523}, {466, 174}, {440, 174}, {466, 174}, {523, 523}, {699, 349}, {0, 174}}));
  EXPECT_EQ(tune.settings, (MusicSettings{SoundMode::background, Articulation::legato, 100, 4, 2}));
}

TEST(MusicMacro, TheBarrierTunePlaysAtTheTempoLeftBefore) {
  // Zeros are the written rests. Legato adds none of its own, so g, a, b and c follow each other
  // directly.
  const std::vector<int> pitches = {196, 220, 247, 262, 0, 262, 0, 262, 0, 294,
                                    330, 0,   196, 220, 0, 220, 0, 220, 0, 220};
  // The tune sets no tempo, so its length depends on what came before. It has 3 sixty-fourths, 13
  // eighths and 4 sixteenths: at tempo 120 that is 3 * 18 + 13 * 145 + 4 * 72 = 2227, and at tempo
  // 100 it is 3 * 21 + 13 * 174 + 4 * 87 = 2673.
  struct Case {
    MusicSettings before;
    int total;
  } cases[] = {
      {MusicSettings{}, 2227},
      {parseMacro(kStartTune, MusicSettings{}).settings, 2673},
  };
  for (const Case& c : cases) {
    const MacroResult tune = parseMacro(kBarrierTune, c.before);
    ASSERT_FALSE(tune.fault);
    std::vector<int> heard;
    for (const ToneEntry& entry : tones(tune)) heard.push_back(entry.frequency);
    EXPECT_EQ(heard, pitches);
    EXPECT_EQ(totalUnits(tune), c.total) << "tempo " << c.before.tempo;
  }
}

}  // namespace
}  // namespace console::sound
