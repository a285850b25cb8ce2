// web_console_host.mjs SPEC: plays a sitting of the WebAssembly build's web console under node
// with a host on virtual time, as a page's player would, and prints what the host saw as JSON:
// the programs and their statuses and memory, the hand-overs, finished(), the last picture
// presented, the sound played and stopped, the chronicle's locks. Every wait of the program ends
// at once at its deadline or at the next key's moment; the time of day starts at midnight (UTC,
// with TZ=UTC) as the scripted console's does, and runs on with the programs' clocks.
// SPEC (JSON, a file): {program, env, keys, idleMs}. A key is [program, moment, key text]: it
// arrives when that program's clock reaches `moment` (ms; a recording's moments), or, with
// program null, `moment` ms after the key before it was taken. A sitting still running idleMs
// after its last key is cut off ("stalled").
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const { runSitting } = await import(path.join(here, "..", "tools", "run-iskarn-node.mjs"));

class VirtualHost {
  constructor(keys, idleMs, seen) {
    this.keys = keys.slice();
    this.idleMs = idleMs;
    this.seen = seen;
    this.next = null;
  }

  startInstance() {
    this.now = 0;
    this.keyBase = 0;
    this.next = null;
    this.scheduledEnd = 0;  // where the sound scheduled so far ends, in samples of this program
  }

  due() {
    if (!this.keys.length) return Infinity;
    const [program, moment] = this.keys[0];
    if (program === null) return this.keyBase + moment;
    return program === this.seen.running ? moment : Infinity;
  }

  present(cells, row, col, shown) {
    this.seen.presents += 1;
    this.seen.screen = { cells: Buffer.from(cells).toString("base64"), row, col, shown };
  }

  takeKeys() {
    const taken = [];
    while (this.keys.length && this.due() <= this.now) {
      taken.push(this.keys.shift()[2]);
      this.keyBase = this.now;
    }
    if (taken.length) this.lastKeyAt = this.seen.clock + this.now;
    return taken;
  }

  discardKeys() {}

  nowMs() {
    return this.now;
  }

  wait(deadlineMs, wakeOnKey) {
    const target = wakeOnKey ? Math.min(deadlineMs, this.due()) : deadlineMs;
    this.now = Math.max(this.now, target);
    if (this.seen.clock + this.now > (this.lastKeyAt ?? 0) + this.idleMs) {
      this.seen.stalled = true;
      process.stdout.write(JSON.stringify(this.seen) + "\n");
      process.exit(0);
    }
    return new Promise((resolve) => setImmediate(resolve));
  }

  // Played back to back from the end of what is scheduled, or from now (samples at 44100).
  soundPlay(entries) {
    const nowSample = Math.round((this.now * 44100) / 1000);
    const chained = this.scheduledEnd > nowSample;
    let at = chained ? this.scheduledEnd : nowSample;
    for (const { hz, samples } of entries) at += samples;
    this.scheduledEnd = at;
    this.seen.sounds.push({ program: this.seen.running, atMs: this.now, chained, entries });
  }

  soundStop() {
    this.scheduledEnd = 0;
    this.seen.soundStops.push({ program: this.seen.running, atMs: this.now });
  }

  lockChronicle() {
    this.seen.locks.push("lock");
    return new Promise((resolve) => setImmediate(resolve));
  }

  unlockChronicle() {
    this.seen.locks.push("unlock");
    return new Promise((resolve) => setImmediate(resolve));
  }

  handOver(program, env) {
    this.next = { program, env };
    this.seen.handOvers.push({ from: this.seen.running, program, env });
  }

  finished(status) {
    this.seen.finished.push(status);
  }
}

const spec = JSON.parse(readFileSync(process.argv[2], "utf8"));
const seen = {
  programs: [], handOvers: [], finished: [], presents: 0, screen: null, sounds: [],
  soundStops: [], locks: [], stalled: false, clock: 0, running: spec.program,
};
const host = new VirtualHost(spec.keys ?? [], spec.idleMs ?? 600000, seen);
const midnight = Date.UTC(2026, 0, 1);
Date.now = () => midnight + seen.clock + (host.now ?? 0);
await runSitting(spec.program, spec.env ?? {}, host, (program, { status, module }) => {
  seen.programs.push({ program, status, heapBytes: module ? module.HEAPU8.length : 0 });
  seen.clock += host.now;
  if (host.next) seen.running = host.next.program;
});
seen.keysLeft = host.keys.length;
process.stdout.write(JSON.stringify(seen) + "\n");
