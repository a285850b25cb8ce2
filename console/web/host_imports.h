// The page's host object as the programs call it: functions of the JavaScript library
// iskarn_host.js, which forwards each to Module.iskarnHost. The waits are the build's only
// asynchronous imports (Asyncify unwinds and rewinds the stack around them).
#pragma once

#include <cstdint>

extern "C" {

// host.present(cells copy, row, col, shown).
void iskarn_host_present(const uint8_t* cells, int cursorRow, int cursorCol, int cursorShown);
// host.takeKeys(): as many of the keys that have arrived as fit, each as its length (1 or 2)
// and its bytes; the rest stay for the next call. Returns the bytes written.
int iskarn_host_take_keys(uint8_t* buffer, int capacity);
void iskarn_host_discard_keys();
// host.nowMs(): the program clock.
double iskarn_host_now_ms();
// await host.wait(deadlineMs, wakeOnKey).
void iskarn_host_wait(double deadlineMs, int wakeOnKey);
// host.soundPlay(entries): `count` pairs of frequency (0: silence) and samples at 44100 Hz.
void iskarn_host_sound_play(const int32_t* pairs, int count);
void iskarn_host_sound_stop();
// host.handOver(program, env): env as `count` "NAME=value" texts.
void iskarn_host_hand_over(const char* program, const char* const* env, int count);
void iskarn_host_finished(int status);
// await host.lockChronicle(waitMs): 0 once the chronicle lock is held, 1 when waitMs passed (or a
// key arrived) first and the request still stands, 2 (or -1, the page failing) when the lock
// cannot be had and the save goes on unheld.
int iskarn_host_lock_chronicle(int waitMs);
// host.giveUpChronicleLock(): the standing request is withdrawn.
void iskarn_host_give_up_chronicle_lock();
// host.showReplayState(name): a watched replay is "playing", "paused" or "ended" (ReplayState's
// order: 0, 1, 2).
void iskarn_host_replay_state(int state);
// await host.unlockChronicle(): the chronicle stored (or kept by the page), the lock let go.
void iskarn_host_unlock_chronicle();
}
