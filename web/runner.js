// The program runner: one host that outlives the programs, as the window host outlives them, and
// a fresh WebAssembly instance for every program, as a fresh process. A hand-over ends this
// instance and starts the next program's with the environment it carried; when the last program
// ends the final screen stays, with what it reported, until the player starts again.
import { Disk, kDiskPath } from "./disk.js";

export const kFirstProgram = "launcher";
const kLongestTimeout = 2 ** 31 - 1;

function hasGlyphs(cells) {
  for (let i = 0; i < cells.length; i += 2) {
    if (cells[i] !== 0 && cells[i] !== 32 && cells[i] !== 255) return true;
  }
  return false;
}

// What the programs call (their web console's imports), and what the page's parts give them.
export class Host {
  // `onTrouble(message)`: what the page could not do for the programs (store a chronicle).
  constructor({ screen, speaker, disk, now = () => performance.now(), onTrouble = () => {} }) {
    this.screen = screen;
    this.onTrouble_ = onTrouble;
    this.speaker = speaker;
    this.disk = disk;
    this.now_ = now;
    this.start_ = now();
    this.keys_ = [];
    this.waiting_ = null;  // { wakeOnKey, resolve, timer }
    this.fs = null;        // the running program's file system
    this.next = null;      // { program, env } after a hand-over
    this.status = null;    // the last program's status after finished()
    this.onLastWord_ = () => {};
    // Each program's start, first picture and last word on the page's clock, for the benchmark.
    this.timeline = [];
  }

  lastWord_() {
    const current = this.timeline.at(-1);
    if (current) current.lastWordAt = this.now_();
    this.onLastWord_();
  }

  // A new instance's clock starts at 0.
  // `onLastWord`: the program has handed over or finished; its instance ends as it returns.
  startInstance(fs, onLastWord = () => {}, program = "") {
    this.onLastWord_ = onLastWord;
    this.timeline.push({ program, startedAt: this.now_(), firstPictureAt: null, lastWordAt: null });
    this.start_ = this.now_();
    this.fs = fs;
    this.next = null;
    this.status = null;
  }

  // The page's keys: queued for the program, waking its wait when it wakes on a key.
  press(keyText) {
    this.keys_.push(keyText);
    if (this.waiting_?.wakeOnKey) this.endWait_();
  }

  present(cells, cursorRow, cursorCol, cursorShown) {
    this.screen.present(cells, cursorRow, cursorCol, cursorShown);
    // The program's first picture: its first screen with something on it.
    const current = this.timeline.at(-1);
    if (current && current.firstPictureAt === null && hasGlyphs(cells)) current.firstPictureAt = this.now_();
  }

  takeKeys() {
    return this.keys_.splice(0);
  }

  discardKeys() {
    this.keys_.length = 0;
  }

  nowMs() {
    return this.now_() - this.start_;
  }

  wait(deadlineMs, wakeOnKey) {
    return new Promise((resolve) => {
      if (wakeOnKey && this.keys_.length) return resolve();
      const delay = deadlineMs - this.nowMs();
      if (delay <= 0) return resolve();
      const timer = Number.isFinite(delay) && delay < kLongestTimeout
        ? setTimeout(() => this.endWait_(), delay) : null;
      this.waiting_ = { wakeOnKey: !!wakeOnKey, resolve, timer };
    });
  }

  endWait_() {
    const waiting = this.waiting_;
    if (!waiting) return;
    this.waiting_ = null;
    clearTimeout(waiting.timer);
    waiting.resolve();
  }

  soundPlay(entries) {
    this.speaker.play(entries);
  }

  soundStop() {
    this.speaker.stop();
  }

  lockChronicle() {
    return this.disk.lockChronicle(this.fs);
  }

  // A chronicle the browser refused to store is lost: the player hears of it at once.
  unlockChronicle() {
    return this.disk.unlockChronicle().catch((error) => {
      this.onTrouble_(`The chronicle could not be stored: ${error?.message ?? error}`);
    });
  }

  handOver(program, env) {
    this.next = { program, env: { ...env } };
    this.lastWord_();
  }

  finished(status) {
    this.status = status;
    this.lastWord_();
  }
}

// The programs' instantiateWasm hook: a fresh instance of the one compiled module.
export function instantiateFrom(compiled, onError) {
  return (imports, receiveInstance) => {
    compiled.then((module) => WebAssembly.instantiate(module, imports))
      .then((instance) => receiveInstance(instance), onError);
    return {};
  };
}

// Runs sittings: the launcher, then each program a hand-over names, until one finishes.
export class Runner {
  // `createIskarn`: the programs' module factory; `locateFile`: where their files are;
  // `recording`: the sitting's Recording; `onReport(line)`: a line of standard error;
  // `onEnd(status)`: the sitting's last program ended. `compiled`: the programs' WebAssembly
  // module, compiled once (a promise), so that a hand-over only instantiates it afresh.
  constructor({ host, createIskarn, recording, onReport, onEnd, onProgram = () => {}, compiled = null }) {
    this.host = host;
    this.createIskarn_ = createIskarn;
    this.compiled_ = compiled;
    this.recording = recording;
    this.onReport_ = onReport;
    this.onEnd_ = onEnd;
    this.onProgram_ = onProgram;
    this.running = false;
    this.module = null;  // the running program's instance
  }

  async sitting(program = kFirstProgram, env = {}) {
    this.running = true;
    this.recording.restart();
    let status;
    for (;;) {
      status = await this.runProgram_(program, env);
      const next = this.host.next;
      if (!next) break;
      ({ program, env } = next);
    }
    this.running = false;
    this.module = null;
    this.host.speaker.stop();
    this.onEnd_(this.host.status ?? status);
    return this.host.status ?? status;
  }

  // One program in a fresh instance; resolves with its exit status once it ended.
  async runProgram_(program, env) {
    const host = this.host;
    const contents = await host.disk.contents();
    return new Promise((resolve, reject) => {
      let fs = null;
      let done = false;
      const ended = (status) => {
        if (done) return;
        done = true;
        if (fs) {
          this.recording.collect(fs);
          host.disk.releaseAbandoned(fs);
        }
        resolve(status);
      };
      this.createIskarn_({
        ...(this.compiled_ && { instantiateWasm: instantiateFrom(this.compiled_, (error) => {
          this.onReport_(`The programs cannot start: ${error?.message ?? error}`);
          ended(1);
        }) }),
        thisProgram: program,
        iskarnHost: host,
        noExitRuntime: false,
        print: (line) => console.log(line),
        printErr: (line) => this.onReport_(line),
        preRun: [(module) => {
          fs = module.FS;
          Object.assign(module.ENV, env, { ISKARN_CONSOLE: "web", ISKARN_DATA: kDiskPath });
          // Whether this program records is the page's to say, whatever the last one carried.
          delete module.ENV.ISKARN_RECORD;
          Disk.fill(fs, contents);
          this.recording.prepare(fs, module.ENV, contents.chronicle);
          // The program's last word comes just before it returns from main: once the page has
          // control again the instance is over, whether or not the runtime said so.
          host.startInstance(fs, () => setTimeout(() => ended(host.status ?? 0), 0), program);
          this.module = module;
          this.onProgram_(program);
        }],
        onExit: (status) => ended(status),
        onAbort: (what) => {
          this.onReport_(String(what));
          ended(1);
        },
      }).catch(reject);
    });
  }
}
