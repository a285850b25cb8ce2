// The start tune as the page scheduled it, held against the native sound file of the same
// tune: as many sounding stretches, each starting and ending within one unit (1/32 of a clock
// tick) of the native one, and each note's pitch as the native square wave has it. Shared by
// the page's tests in chromium and the engines' table.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import * as h from "./harness.mjs";

// `notes`: the speaker's schedule ({ hz, start, end } in seconds) of the tune BRAND's new game
// plays with the sound on; `disk`: the game disk it was played on.
export function assertTuneAsNative(notes, disk) {
  const wavDir = mkdtempSync(join(tmpdir(), "iskarn-page-wav-"));
  const wav = join(wavDir, "tune.wav");
  const copy = h.copyDisk(disk);
  const native = h.runNative("ISKARN30", "brand{Enter}4y{wait 20}{dump}", copy, { ISKARN_SOUND_FILE: wav });
  h.removeDir(copy);
  assert.equal(native.status, 3, native.stderr);
  const samples = wavSamples(readFileSync(wav));
  h.removeDir(wavDir);

  const unit = 44100 * 65536 / 1193182 / 32;  // one 1/32 of a clock tick, in samples
  const nativeRuns = soundingRuns((i) => samples[i] !== 0, samples.length);
  const from = Math.round(notes[0].start * 44100);
  const pageSounding = new Set();
  const pageRuns = [];
  for (const note of notes) {
    const start = Math.round(note.start * 44100) - from;
    const end = Math.round(note.end * 44100) - from;
    if (note.hz <= 0 || end <= start) continue;
    const lastRun = pageRuns[pageRuns.length - 1];
    if (lastRun && Math.abs(lastRun[1] - start) <= 1) lastRun[1] = end;
    else pageRuns.push([start, end]);
    pageSounding.add(note);
  }
  const shift = nativeRuns[0][0] - pageRuns[0][0];
  assert.equal(pageRuns.length, nativeRuns.length, "as many sounding stretches as the native file has");
  pageRuns.forEach(([start, end], k) => {
    const [nativeStart, nativeEnd] = nativeRuns[k];
    assert.ok(Math.abs(start + shift - nativeStart) <= unit && Math.abs(end + shift - nativeEnd) <= unit,
      `stretch ${k}: the page's ${start + shift}-${end + shift} against the native ${nativeStart}-${nativeEnd}`);
  });
  // Each note's pitch: the native file's square wave turns as often as the note's frequency says.
  for (const note of pageSounding) {
    const start = Math.round(note.start * 44100) - from + shift;
    const end = Math.round(note.end * 44100) - from + shift;
    let rises = 0;
    for (let i = start + 1; i < end; ++i) if (samples[i - 1] < 0 && samples[i] > 0) rises += 1;
    const expected = note.hz * (end - start) / 44100;
    assert.ok(Math.abs(rises - expected) <= 2, `a note of ${note.hz} Hz: ${rises} periods, not ${expected.toFixed(1)}`);
  }
}

// The 16-bit samples of a mono WAV file.
function wavSamples(bytes) {
  const data = bytes.indexOf("data", 12);
  const length = bytes.readUInt32LE(data + 4);
  const samples = new Int16Array(length / 2);
  for (let i = 0; i < samples.length; ++i) samples[i] = bytes.readInt16LE(data + 8 + 2 * i);
  return samples;
}

// The [start, end) stretches where `sounding(i)` holds.
function soundingRuns(sounding, length) {
  const runs = [];
  for (let i = 0; i < length; ++i) {
    if (!sounding(i)) continue;
    const start = i;
    while (i < length && sounding(i)) ++i;
    runs.push([start, i]);
  }
  return runs;
}
