// The page's check of a chronicle before it imports one: the game's own reader on the
// instance's ISKARN90.LOG, as the game menu reads it.
#pragma once

namespace iskarn_wasm {

// 0 when the game reads the chronicle of the disk (ISKARN_DATA, else /disk); otherwise the
// reader's report ("Input past end in reading record 2 of A:ISKARN90.LOG, item 4") on standard
// error and 1. Nothing is written.
int checkChronicle();

}  // namespace iskarn_wasm
