import assert from "node:assert/strict";
import { test } from "node:test";
import { Recording, recordingNotice } from "./recording.js";

test("ticking Record says in the player's words where the recording begins or stops", () => {
  // [the state, what the page says]
  const cases = [
    [{ wanted: true, running: true, program: "launcher", recordsNow: false, hasBytes: false },
      "Recording will begin at the menu, once you press Enter on the title."],
    [{ wanted: true, running: true, program: "ISKARN30", recordsNow: false, hasBytes: false },
      "Recording will begin when you go back to the menu."],
    [{ wanted: true, running: false, program: "ISKARN01", recordsNow: false, hasBytes: true },
      "Recording is on: the game you start next is recorded from its beginning."],
    [{ wanted: false, running: true, program: "ISKARN01", recordsNow: true, hasBytes: true },
      "Recording stops when you start a game from the menu. Download recording saves what was recorded."],
    [{ wanted: false, running: true, program: "ISKARN01", recordsNow: false, hasBytes: false }, "Not recording."],
  ];
  for (const [state, said] of cases) assert.equal(recordingNotice(state), said, JSON.stringify(state));
});

test("a recording has bytes to download once a program of the sitting began recording, not before", () => {
  const files = new Map();
  const fs = { mkdir() {}, writeFile: (path, bytes) => files.set(path, bytes), readFile: (path) => files.get(path) };
  const recording = new Recording();
  recording.prepare(fs, {}, new Uint8Array(0));
  assert.equal(recording.bytes, null, "not wanted: nothing");
  recording.wanted = true;
  const env = {};
  recording.prepare(fs, env, new TextEncoder().encode("X"));
  assert.ok(recording.recordsNow && env.ISKARN_RECORD, "the program records");
  assert.match(new TextDecoder().decode(recording.bytes), /^\{# The ISKARN 2\.4 recording, begun .*\}\n\{# chronicle WA==\}\n$/);
  recording.restart();
  assert.equal(recording.bytes, null);
  assert.equal(recording.recordsNow, false);
});
