// The speaker's schedule: entries end to end on the audio clock, sample-exact, stopped at once.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Speaker, kIdleSeconds, kLongestWait, kSampleRate, laidOut } from "./audio.js";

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

// A context whose state changes only when the test says: resume() and suspend() wait for
// `settle()`, as a real context's do for its audio thread (Firefox's first start takes seconds).
function slowContext(log, state = "suspended") {
  const context = { state, currentTime: 0, destination: {}, onstatechange: null, asked: [],
    createOscillator: () => new FakeOscillator(log),
    createGain: () => ({ gain: {}, connect: (n) => n }) };
  const change = (to) => new Promise((resolve, reject) => {
    context.asked.push(to);
    context.settle = (refused) => {
      if (refused) return reject(new Error("NotAllowedError"));
      context.state = to;
      context.onstatechange?.();
      resolve();
    };
  });
  context.resume = () => change("running");
  context.suspend = () => change("suspended");
  return context;
}
function fakeTimers() {
  const timers = { pending: null,
    set: (f, ms) => (timers.pending = { f, ms }),
    clear: (t) => { if (timers.pending === t) timers.pending = null; },
    fire: () => { const { f } = timers.pending; timers.pending = null; f(); } };
  return timers;
}
const settled = () => new Promise((resolve) => setImmediate(resolve));

test("entries sounded while the context starts wait in order and are laid out once it runs", async () => {
  const log = [];
  const context = slowContext(log);
  const speaker = new Speaker(() => context, fakeTimers());
  speaker.wake();
  speaker.play([{ hz: 440, samples: 4410 }]);
  speaker.play([{ hz: 0, samples: 441 }, { hz: 660, samples: 970 }]);
  assert.deepEqual(log, [], "nothing is scheduled before the context runs");
  context.currentTime = 2.25;
  context.settle();
  await settled();
  assert.deepEqual(inSamples(log, 2.25), [["start", 440, 0], ["stop", 440, 4410], ["start", 660, 4851],
    ["stop", 660, 5821]]);
  assert.deepEqual(context.asked, ["running"]);
});

test("a start refused without a gesture is asked again at the next key, the entries still waiting", async () => {
  const log = [];
  const context = slowContext(log);
  const speaker = new Speaker(() => context, fakeTimers());
  speaker.wake();
  speaker.play([{ hz: 440, samples: 4410 }]);
  context.settle(true);
  await settled();
  assert.deepEqual(log, []);
  speaker.wake();
  context.settle();
  await settled();
  assert.deepEqual(inSamples(log, 0), [["start", 440, 0], ["stop", 440, 4410]]);
});

test("silent for kIdleSeconds, the context is suspended; the next sound resumes it, laid out on its clock", async () => {
  const log = [];
  const context = slowContext(log, "running");
  const timers = fakeTimers();
  const speaker = new Speaker(() => context, timers);
  speaker.wake();
  context.currentTime = 10;
  speaker.play([{ hz: 440, samples: 44100 }]);
  assert.ok(Math.abs(timers.pending.ms - 1000 * (1 + kIdleSeconds)) < 1e-6, "the idle timer waits for the note and the silence");
  // The timer came early (the audio clock ran slow): the note still sounds, so no suspend.
  context.currentTime = 10.5;
  timers.fire();
  assert.deepEqual(context.asked, []);
  assert.ok(Math.abs(timers.pending.ms - 1000 * (0.5 + kIdleSeconds)) < 1e-6);
  context.currentTime = 11 + kIdleSeconds;
  timers.fire();
  assert.deepEqual(context.asked, ["suspended"]);
  context.settle();
  await settled();
  assert.equal(speaker.suspensions, 1);
  assert.equal(timers.pending, null, "no timer runs while the context is suspended");

  // The next tones start where the clock stands once it runs, their lengths kept, even when it
  // started again from 0 (as WebKit's does after a resume).
  speaker.play([{ hz: 550, samples: 970 }]);
  speaker.play([{ hz: 660, samples: 441 }]);
  assert.equal(log.length, 2, "nothing new is scheduled before the context runs again");
  assert.deepEqual(context.asked, ["suspended", "running"]);
  context.currentTime = 0.01;
  context.settle();
  await settled();
  assert.deepEqual(inSamples(log.slice(2), 0.01), [["start", 550, 0], ["stop", 550, 970], ["start", 660, 970],
    ["stop", 660, 1411]]);
});

test("a context that does not run keeps the latest kLongestWait samples waiting, no more", async () => {
  const log = [];
  const context = slowContext(log);
  const speaker = new Speaker(() => context, fakeTimers());
  speaker.wake();
  const second = { hz: 440, samples: kSampleRate };
  for (let k = 0; k < kLongestWait / kSampleRate + 3; ++k) speaker.play([{ ...second, hz: 100 + k }]);
  context.settle();
  await settled();
  const started = log.filter(([what]) => what === "start").map(([, hz]) => hz);
  assert.equal(started.length, kLongestWait / kSampleRate);
  assert.equal(started[0], 103, "the oldest gave way");
});

test("a sound during a suspend resumes the context after it; a stop forgets what waits", async () => {
  const log = [];
  const context = slowContext(log, "running");
  const timers = fakeTimers();
  const speaker = new Speaker(() => context, timers);
  speaker.wake();
  speaker.stop();
  context.currentTime = kIdleSeconds;
  timers.fire();
  assert.deepEqual(context.asked, ["suspended"]);
  speaker.play([{ hz: 440, samples: 4410 }]);
  context.settle();
  await settled();
  assert.deepEqual(context.asked, ["suspended", "running"], "the resume follows the suspend");
  context.settle();
  await settled();
  assert.deepEqual(inSamples(log, kIdleSeconds), [["start", 440, 0], ["stop", 440, 4410]]);

  context.currentTime = 2 * kIdleSeconds + 1;
  timers.fire();
  context.settle();
  await settled();
  speaker.play([{ hz: 880, samples: 4410 }]);
  speaker.stop();
  context.settle();
  await settled();
  assert.deepEqual(log.filter(([what, hz]) => what === "start" && hz === 880), [], "the stopped entry was not laid out");
  assert.equal(context.state, "running");
});
