// Sound timing figures: every entry's rendered length against its units over whole tunes and
// the game's tone runs (the WAV file on the virtual clock, and the SDL device's own output through
// its disk driver), the start tune's total, the time from queueing to the device taking an entry
// up, and foreground waits on the device. Built and run by bench/sound_timing.sh.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/program/start_state.h"
#include "console/sound/music_macro.h"
#include "console/sound/sound.h"
#include "console/sound/sound_entry.h"
#include "console/sound/sound_sink_sdl.h"
#include "console/sound/tests/sound_wav_reader.h"
#include "console/testing/testing.h"

namespace {

using namespace console;
using sound::kSamplesPerUnit;
using sound::ToneEntry;

// At t100 a quarter note lasts 0.6 s and this tune adds up to 23.5 quarters, about 14.1 s, which
// the 16 s and 30 s waits below must cover.
constexpr const char* kStartTune =
    "mbt100l4o2mla.b-8a8b-8o3c.fp8o2f.g8f8g8a8b-8a8gp8t100l4o2mla.b-8a8b-8o3c.fp8o2a.g8f8g8ffp8";
constexpr const char* kBarrierTune = "mbo1mll64gabo2c8p8c8p8c8p16d16e8p16o1g16a8p8a8p8a8p8a8";

std::string gDirectory;

// The settings stand for what earlier tunes left behind: a macro that names no tempo of its own,
// such as kBarrierTune, takes it from here.
std::vector<ToneEntry> tuneEntries(const std::string& macro, sound::MusicSettings settings = {}) {
  std::vector<ToneEntry> entries;
  // The loop's reference to a data member of the temporary result keeps that whole result alive
  // until the loop ends.
  for (const auto& entry : sound::parseMacro(macro, settings).entries)
    entries.push_back(entry.tone);
  return entries;
}

// Compares what a recording holds with the entries that made it, entry by entry.
void report(const char* what, const std::vector<int16_t>& samples, size_t leadingSilence,
            const std::vector<ToneEntry>& entries) {
  // One pitch per expected stretch, in order, with 0 in front for silence recorded before the
  // first entry.
  std::vector<int> pitches;
  if (leadingSilence) pitches.push_back(0);
  for (const ToneEntry& entry : entries) pitches.push_back(entry.frequency);
  const std::vector<sound::testing::SoundRun> runs = sound::testing::splitByPitch(samples, pitches);
  double worst = 0, specified = 0;
  size_t worstAt = 0;
  const size_t first = leadingSilence ? 1 : 0;
  // The loop below indexes one stretch per entry, so too few end the report here. Extra ones are
  // accepted and only noted at the end of the printed line.
  if (runs.size() < first + entries.size()) {
    std::printf("%s: the recording holds %zu stretches, %zu expected\n", what, runs.size() - first,
                entries.size());
    return;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    // Sample counts become units before comparing. Errors are taken entry by entry because a long
    // entry and a short one would cancel out in the total.
    const double error = std::abs(runs[first + i].length / kSamplesPerUnit - entries[i].units);
    if (error > worst) worst = error, worstAt = i;
    specified += entries[i].units;
  }
  const size_t start = runs[first].start;
  // The end is that of the last expected entry, so silence or further sound after it does not
  // count towards the total.
  const size_t end =
      runs[first + entries.size() - 1].start + runs[first + entries.size() - 1].length;
  const double total = (end - start) / kSamplesPerUnit;
  std::printf(
      "%s: %zu entries, worst entry off by %.3f units (entry %zu, %d Hz %d units; bar 1 unit: %s);"
      " total %.2f of %.0f units = %.3f s, off by %.4f %%%s\n",
      what, entries.size(), worst, worstAt, entries[worstAt].frequency, entries[worstAt].units,
      worst <= 1.0 ? "met" : "NOT MET", total, specified, total / sound::kUnitsPerSecond,
      100.0 * std::abs(total - specified) / specified,
      runs.size() > first + entries.size() ? " (and more after it)" : "");
}

// Moves the program's time on without waking for keys; on the scripted console this wait is what
// makes time pass. It needs an installed backend.
void pass(double seconds) {
  backend().waitUntil(backend().nowMicros() + static_cast<int64_t>(seconds * 1e6), false);
}

// A reading problem is printed but not fatal: whatever samples were read still go to report, which
// says so if there are too few stretches.
std::vector<int16_t> wavSamples(const std::string& path) {
  const sound::testing::WavRecording wav = sound::testing::readWav(path);
  if (!wav.problem.empty()) std::printf("%s: %s\n", path.c_str(), wav.problem.c_str());
  return wav.samples;
}

// The scripted console with the WAV file: no real time passes.
void wavFigures() {
  const std::string path = gDirectory + "/virtual.wav";
  // The blocks below share this one path, so each reads its recording after sound::shutdown() and
  // before the next console starts.
  setenv("ISKARN_SOUND_FILE", path.c_str(), 1);
  const auto began = std::chrono::steady_clock::now();

  {
    testing::ScriptedConsole console("");
    playTune(kStartTune);
    pass(16);
    sound::shutdown();
    report("WAV, start tune", wavSamples(path), 0, tuneEntries(kStartTune));
  }

  {
    testing::ScriptedConsole console("");
    // Sets the tempo in a separate call, so the barrier tune is played with a tempo carried over
    // from an earlier macro; `left` gives the parser the same state for the expected entries.
    playTune("t100");
    playTune(kBarrierTune);
    pass(6);
    sound::shutdown();
    sound::MusicSettings left;
    left.tempo = 100;
    report("WAV, barrier tune at tempo 100", wavSamples(path), 0, tuneEntries(kBarrierTune, left));
  }

  {
    testing::ScriptedConsole console("");
    std::vector<ToneEntry> entries;
    for (int f = 40; f <= 90; ++f) {
      tone(f, 0.4f);
      // A tick is 32 units, as 20 ticks make 640 below, so 0.4 ticks are 12.8 units, rounded to
      // 13.
      entries.push_back({f, 13});
    }
    // A foreground tone can return while its own entry is still sounding, so the last one needs
    // this time to play out.
    pass(2);
    sound::shutdown();
    report("WAV, stairs sweep (51 tones of 0.4 ticks, foreground)", wavSamples(path), 0, entries);
  }

  {
    testing::ScriptedConsole console("");
    std::vector<ToneEntry> entries = {{37, 640}};
    tone(37, 20);
    for (int i = 0; i < 35; ++i) {
      // random() stays below 1, so f runs from 37 to 637 after rounding. The same f goes to the
      // tone and to the expected list, so the comparison holds for any seed.
      const int f = toWhole(console::random() * 600 + 37);
      tone(f, 0.9f);
      entries.push_back({f, 29});
    }
    pass(2);
    sound::shutdown();
    report("WAV, encounter clash (37 Hz 20 ticks, 35 tones of 0.9 ticks)", wavSamples(path), 0,
           entries);
  }

  const double spent =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // The units are written out by hand: 8189 for the start tune, 2673 for the barrier tune, 663 for
  // the sweep and 640 + 1015 for the clash, 13180 in all. Changing a tune or a loop above means
  // changing them here.
  std::printf("WAV renderings above took %.3f s of real time for %.1f s of sound\n", spent,
              (8189 + 2673 + 51 * 13 + 640 + 35 * 29) / sound::kUnitsPerSecond);
  // A sound file takes precedence over the backend's sound route, so the variable must be gone
  // before foregroundFigures measures the device.
  unsetenv("ISKARN_SOUND_FILE");
}

// Polls every half millisecond until `done` holds, or returns false after the limit. The condition
// is tested before the clock, and a time measured around this call can be late by about one poll.
bool waitFor(sound::SdlSink& sink, bool (*done)(const sound::SinkCounts&), double limitSeconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
  while (!done(sink.counts(0))) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

// Also true while nothing has been pushed (0 == 0), so it only means something after a push.
bool allFinished(const sound::SinkCounts& c) { return c.finished == c.pushed; }

// Short tones queued while the device is idle, at random moments against its buffer period.
void latencyFigures(const char* driver) {
  // SDL picks its driver from the environment when audio starts, so both variables are set before
  // open().
  setenv("SDL_AUDIODRIVER", driver, 1);
  setenv("SDL_DISKAUDIOFILE", (gDirectory + "/latency.raw").c_str(), 1);
  sound::SdlSink sink;
  if (!sink.open()) {
    std::printf("SDL %s: no device opened\n", driver);
    return;
  }
  // The fixed seed repeats the same pauses on each run; they spread the pushes over 0 to 15 ms so
  // that they do not fall into step with the buffer.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pause(0, 15000);
  for (int i = 0; i < 60; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
    sink.push({1000, 16}, 0);
    // Waiting for each tone to finish leaves the device idle again, so the next push measures a
    // fresh start. After a timeout the loop stops, and the figures gathered so far are still
    // printed.
    if (!waitFor(sink, allFinished, 2)) {
      std::printf("SDL %s: a tone was never played\n", driver);
      break;
    }
  }
  const sound::SdlSinkFigures f = sink.figures();
  std::printf(
      "SDL %s (driver \"%s\", %d-sample buffer = %.1f ms): queueing to the entry's first sample in "
      "the device stream over %llu idle starts: mean %.2f ms, max %.2f ms (bar 20 ms: %s)\n",
      driver, f.driver.c_str(), f.bufferSamples, f.bufferSamples * 1000.0 / sound::kSampleRate,
      static_cast<unsigned long long>(f.idleStarts), f.meanStartMicros / 1000,
      f.maxStartMicros / 1000, f.maxStartMicros < 20000 ? "met" : "NOT MET");
  sink.close(0);
}

// The start tune through the device callback, written out by SDL's disk driver.
void deviceTuneFigures() {
  const std::string path = gDirectory + "/tune.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  sound::SdlSink sink;
  if (!sink.open()) {
    std::printf("SDL disk: no device opened\n");
    return;
  }
  // Lets the device write some silence first, so that the recording opens with the stretch that
  // report is told to skip.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::vector<ToneEntry> entries = tuneEntries(kStartTune);
  const auto began = std::chrono::steady_clock::now();
  for (const ToneEntry& entry : entries) sink.push(entry, 0);
  const bool played = waitFor(sink, allFinished, 30);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The sink is closed before `played` is examined, so both outcomes release it and the file is
  // read only after the driver is done with it.
  sink.close(0);
  if (!played) {
    std::printf("SDL disk: the tune did not finish\n");
    return;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // The low byte comes first. Without the uint8_t cast a low byte of 0x80 would be sign-extended
    // and overwrite the high byte: 0x80 0x01 must give 0x0180, or 384.
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  }
  // The closing rest runs into the device's idle silence, so it is not measured.
  entries.pop_back();
  // The 1 only says that there is leading silence; report does not use it as a length.
  report("SDL disk driver, start tune without its closing rest", samples, 1, entries);
  std::printf("SDL disk driver: the tune's queue drained after %.3f s of real time\n", wall);
}

// A console on real time whose sound goes to the device, as the terminal's does.
class RealTime final : public Backend {
 public:
  DisplayKind displayKind() const override { return DisplayKind::colour80; }
  void present(const ScreenStore&) override {}
  void collectKeys(KeyQueue&) override {}
  void discardInput() override {}
  int64_t nowMicros() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }
  // The key flag is ignored because this backend never collects a key. A deadline already past
  // returns at once.
  void waitUntil(int64_t deadline, bool) override {
    const int64_t now = nowMicros();
    if (deadline > now) std::this_thread::sleep_for(std::chrono::microseconds(deadline - now));
  }
  void finish(const ScreenStore&, bool) override {}
  void restoreAfterFailedHandOver() override {}
  bool usesVirtualTime() const override { return false; }
  SoundRoute soundRoute() const override { return SoundRoute::device; }

 private:
  // Set at construction, so each newly installed RealTime counts from zero and the first tone's
  // return time can be compared with 0.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// An empty name, not a null one, leaves the choice of driver to SDL. Each call installs a new
// backend, and shutdown ends the sound before the next call changes the driver.
void foregroundFigures(const char* driver) {
  if (*driver) {
    setenv("SDL_AUDIODRIVER", driver, 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
  installBackend(std::make_unique<RealTime>());
  resetConsoleForStart(true);
  std::vector<double> returns;
  for (int i = 0; i < 4; ++i) {
    tone(37, 20);
    returns.push_back(backend().nowMicros() / 1e3);
  }
  sound::shutdown();
  const double unitMs = 1000.0 / sound::kUnitsPerSecond;
  std::printf("%s, foreground tone(37, 20) x 4: returned at",
              *driver ? driver : "default device (silence on the real clock where none opens)");
  for (double at : returns) std::printf(" %.1f", at);
  std::printf(" ms; expected 0, then every %.1f ms; gaps", 640 * unitMs);
  // Starts at 1 because a gap needs an earlier return: four tones give three gaps.
  for (size_t i = 1; i < returns.size(); ++i) std::printf(" %.1f", returns[i] - returns[i - 1]);
  std::printf(" ms\n");
}

}  // namespace

// Which driver SDL opens here by itself, if any.
void defaultDeviceFigures() {
  unsetenv("SDL_AUDIODRIVER");
  sound::SdlSink sink;
  if (!sink.open()) {
    std::printf("SDL default device: none opens here (the program plays silence on its clock)\n");
    return;
  }
  std::printf("SDL default device: driver \"%s\"\n", sink.figures().driver.c_str());
  sink.close(0);
}

// An unknown part name runs no measurement. The exit status reflects only the creation and removal
// of the directory; a missed bar shows in the printed text alone.
int main(int argc, char** argv) {
  const std::string part = argc > 1 ? argv[1] : "all";
  // mkdtemp replaces the six X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/sound_timing.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  gDirectory = pattern;
  if (part == "all" || part == "wav") wavFigures();
  if (part == "all" || part == "device") {
    defaultDeviceFigures();
    latencyFigures("dummy");
    latencyFigures("disk");
    deviceTuneFigures();
    foregroundFigures("dummy");
    foregroundFigures("");
  }
  std::string remove = "rm -rf " + gDirectory;
  return std::system(remove.c_str()) == 0 ? 0 : 1;
}
