// The sound device of the programs the server runs: each entry goes to the window's host as it
// is queued, for the page to play on its audio clock; the page is told to stop only when
// something it plays is cut short. Without a window console there is no such device.
#include "console/sound/sound_sink.h"
#include "console/sound/sound_sink_forwarding.h"
#include "console/window/window_backend.h"

namespace console::sound {

std::unique_ptr<SoundSink> makeDeviceSink() {
  if (!windowConsoleRuns()) return nullptr;
  return makeForwardingSink({
      [](int frequency, uint32_t samples) {
        sendToWindowHost(window::Sound{{{static_cast<uint16_t>(frequency), samples}}});
      },
      [](bool sounding) {
        if (sounding) sendToWindowHost(window::SoundStop{});
      },
  });
}

}  // namespace console::sound
