// What the rest of the library needs from the sound: stopping it, resetting the music settings
// and closing the device before a program ends or hands over.
#pragma once

namespace console::sound {

void stopAll();        // silence now and empty the queue (tone(..., 0), break key)
void resetDefaults();  // stopAll, then the music settings go back to their defaults
void shutdown();       // stopAll and close the sink (before exit or exec)

}  // namespace console::sound
