// console/web/ is the browser build's own room (wasm/CMakeLists.txt links it; the native build
// never does): this web console, the browser's platform (web_platform.cpp), the page's audio as
// the sound device, the page's lock between tabs as the disk lock, and the rename that keeps a
// name in use.
//
// The web console (ISKARN_CONSOLE=web, the default of the browser build): the programs compiled
// to WebAssembly, one fresh instance per program as a fresh process natively, talking to the
// page's host object (Module.iskarnHost), which outlives the instances as the window host
// outlives the programs. What the programs ask of the host (iskarn_host.js forwards each call):
//   present(cells, cursorRow, cursorCol, cursorShown)  a Uint8Array(4000) copy of the cell store,
//       only when the cells or the shown cursor changed; rows and columns 1-based;
//   takeKeys() -> string[], discardKeys()  key texts: one character ("\x1b") or "\x00" and the
//       scan code; character codes 0-255 are the code-page-437 bytes; "\x03" is the break key
//       (Ctrl+C, Ctrl+Pause), which stops the sound the moment it is read;
//   await wait(deadlineMs, wakeOnKey)  the one wait: until the program clock reaches deadlineMs,
//       or at once when a key arrives and wakeOnKey (the console asks to wake on every key and
//       keeps those that arrive in a wait for the clock alone, as a terminal does);
//   nowMs()  the program clock: ms since the instance started; nowMicros() is it times 1000,
//       rounded down;
//   soundPlay([{hz, samples}]), soundStop()  the sound on the program's clock: the entries
//       (hz 0 is silence; samples at 44100 a second, fractions carried as the native timeline
//       carries them) play back to back from the end of what is scheduled, or from now;
//   handOver(program, env)  the program hands over ("launcher", "ISKARN01", "ISKARN30"): the
//       page starts a fresh instance of it, with the ISKARN_* environment in env, once this one
//       has ended; finished(status)  the last program ended (0, or 1 after a fatal report, whose
//       text has gone to standard error before);
//   await lockChronicle(), await unlockChronicle()  around the game's locked read and replace of
//       the chronicle: the page copies the stored chronicle in before, and stores it after.
// The disk ("A:") is the instance's /disk (ISKARN_DATA), which the page fills before main runs.
#pragma once

#include <memory>

#include "console/core/backend.h"

namespace console {

std::unique_ptr<Backend> makeWebBackend();

}  // namespace console
