// The page's audio as the sound device: each entry goes to host.soundPlay as it is queued, and
// every clear stops the page's audio.
#include "console/sound/sound_sink.h"
#include "console/sound/sound_sink_forwarding.h"
#include "console/web/host_imports.h"

namespace console::sound {

std::unique_ptr<SoundSink> makeDeviceSink() {
  return makeForwardingSink({
      [](int frequency, uint32_t samples) {
        const int32_t pair[2] = {frequency, static_cast<int32_t>(samples)};
        iskarn_host_sound_play(pair, 1);
      },
      [](bool) { iskarn_host_sound_stop(); },
  });
}

}  // namespace console::sound
