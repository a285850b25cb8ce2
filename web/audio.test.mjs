// The speaker's schedule: entries end to end on the audio clock, sample-exact, stopped at once.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Speaker, laidOut } from "./audio.js";

class FakeOscillator {
  constructor(log) { this.log = log; this.frequency = {}; }
  connect(node) { return node; }
  disconnect() {}
  start(t) { this.log.push(["start", this.frequency.value, t]); this.started = true; }
  stop(t) {
    if (t === undefined && !this.started) throw new Error("InvalidStateError");
    this.log.push(["stop", this.frequency.value, t ?? "now"]);
  }
}
function fakeContext(log) {
  return { state: "running", currentTime: 10, destination: {}, resume() {},
    createOscillator: () => new FakeOscillator(log),
    createGain: () => ({ gain: {}, connect: (n) => n }) };
}

test("entries follow each other sample for sample, silences taking their time", () => {
  // 970 samples: a 22 ms tone, whose length is no whole number of milliseconds.
  const notes = laidOut([{ hz: 440, samples: 970 }, { hz: 0, samples: 441 }, { hz: 880, samples: 44100 }], 2);
  assert.deepEqual(notes.map((n) => n.hz), [440, 0, 880]);
  assert.equal(notes[0].start, 2);
  assert.equal(notes[1].start, notes[0].end);
  assert.equal(notes[2].start, notes[1].end);
  assert.ok(Math.abs(notes[2].start - (2 + 1411 / 44100)) < 1e-12);
  assert.ok(Math.abs(notes[2].end - (3 + 1411 / 44100)) < 1e-12);
});

// The log's times as samples since `from`.
const inSamples = (log, from) => log.map(([what, hz, t]) => [what, hz, Math.round((t - from) * 44100)]);

test("a play goes on where the last one ends, or from now when that has passed", () => {
  const log = [];
  const context = fakeContext(log);
  const speaker = new Speaker(() => context);
  speaker.wake();
  speaker.play([{ hz: 440, samples: 4410 }]);
  speaker.play([{ hz: 0, samples: 4410 }, { hz: 660, samples: 4410 }]);
  assert.deepEqual(inSamples(log, 10), [["start", 440, 0], ["stop", 440, 4410], ["start", 660, 8820],
    ["stop", 660, 13230]]);
  context.currentTime = 20;
  speaker.play([{ hz: 220, samples: 44100 }]);
  assert.deepEqual(log.slice(4), [["start", 220, 20], ["stop", 220, 21]]);
});

test("a stop silences what is playing and forgets the schedule", () => {
  const log = [];
  const context = fakeContext(log);
  const speaker = new Speaker(() => context);
  speaker.wake();
  speaker.play([{ hz: 440, samples: 44100 }, { hz: 550, samples: 44100 }]);
  context.currentTime = 10.5;
  speaker.stop();
  assert.deepEqual(log.slice(4), [["stop", 440, "now"], ["stop", 550, "now"]]);
  speaker.play([{ hz: 330, samples: 4410 }]);
  assert.deepEqual(log.slice(6, 7), [["start", 330, 10.5]], "after a stop the next tone starts now");
});

test("before the first key nothing sounds", () => {
  const log = [];
  const speaker = new Speaker(() => fakeContext(log));
  speaker.play([{ hz: 440, samples: 4410 }]);
  assert.deepEqual(log, []);
});
