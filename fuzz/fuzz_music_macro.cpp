// Any text as a music macro: entries and settings within their ranges, or a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/sound/music_macro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace console::sound;
  const MacroResult result =
      parseMacro(std::string_view(reinterpret_cast<const char*>(data), size), MusicSettings{});
  const MusicSettings& s = result.settings;
  if (s.tempo < 32 || s.tempo > 255 || s.length < 1 || s.length > 64 || s.octave < 0 ||
      s.octave > 6) {
    std::abort();
  }
  return 0;
}
