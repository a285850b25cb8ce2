// The program runner: one host that outlives the programs, as the window host outlives them, and
// a fresh WebAssembly instance for every program, as a fresh process. A hand-over ends this
// instance and starts the next program's with the environment it carried; when the last program
// ends the final screen stays, with what it reported, until the player starts again.
import { Disk, kDiskPath } from "./disk.js";

export const kFirstProgram = "launcher";
const kLongestTimeout = 2 ** 31 - 1;
// What the programs' wait for the chronicle lock ends with (their web disk lock knows the same).
export const kLockHeld = 0;
export const kLockWaiting = 1;
export const kLockUnheld = 2;

function hasGlyphs(cells) {
  for (let i = 0; i < cells.length; i += 2) {
    if (cells[i] !== 0 && cells[i] !== 32 && cells[i] !== 255) return true;
  }
  return false;
}

// What the programs call (their web console's imports), and what the page's parts give them.
export class Host {
  // `onTrouble(message)`: what the page could not do for the programs (store a chronicle).
  // `onStored()`: a save of the programs' is stored.
  constructor({ screen, speaker, disk, now = () => performance.now(), onTrouble = () => {},
    onStored = () => {} }) {
    this.screen = screen;
    this.onTrouble_ = onTrouble;
    this.onStored_ = onStored;
    this.speaker = speaker;
    this.disk = disk;
    this.now_ = now;
    this.start_ = now();
    this.keys_ = [];
    this.waiting_ = null;  // { wakeOnKey, resolve, timer }
    this.lockAsked_ = null;  // the save's lock request: a promise of kLockHeld or kLockUnheld
    this.lockWake_ = null;   // ends the programs' current wait for it
    this.fs = null;        // the running program's file system
    this.next = null;      // { program, env } after a hand-over
    this.status = null;    // the last program's status after finished()
    this.onLastWord_ = () => {};
    // A watched replay's state ("playing", "paused", "ended"), null until it says; the page's
    // `onReplayState(state)` hears each.
    this.replayState = null;
    this.onReplayState = () => {};
    // The page's `onSaved()`: a save of the programs' is stored.
    this.onSaved = () => {};
    // Each program's start, first picture and last word on the page's clock, for the benchmark.
    this.timeline = [];
    // The page's parts that follow what the screen shows (the touch bar): called with the cells.
    this.onPresent = () => {};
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
    this.lockAsked_ = null;
    this.lockWake_ = null;
    this.replayState = null;
  }

  // The page's keys: queued for the program, waking its wait when it wakes on a key.
  press(keyText) {
    this.keys_.push(keyText);
    if (this.waiting_?.wakeOnKey) this.endWait_();
    this.lockWake_?.();
  }

  present(cells, cursorRow, cursorCol, cursorShown) {
    this.screen.present(cells, cursorRow, cursorCol, cursorShown);
    // The program's first picture: its first screen with something on it.
    const current = this.timeline.at(-1);
    if (current && current.firstPictureAt === null && hasGlyphs(cells)) current.firstPictureAt = this.now_();
    this.onPresent(cells);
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

  // The save's lock, as the programs ask for it: resolves with kLockHeld once this tab holds it,
  // kLockWaiting when `waitMs` pass (or a key arrives) first, the request still standing, and
  // kLockUnheld when it cannot be had (the save then goes on unheld, as natively where no lock
  // file can be made, and storing it says whether it was kept).
  lockChronicle(waitMs = Infinity) {
    this.lockAsked_ ??= this.disk.lockChronicle(this.fs).then(() => kLockHeld, (error) => {
      if (error?.name !== "AbortError") this.onTrouble_(`The chronicle could not be locked: ${error?.message ?? error}`);
      return kLockUnheld;
    });
    const asked = this.lockAsked_;
    return new Promise((resolve) => {
      let done = false;
      const finish = (state) => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        if (this.lockWake_ === waiting) this.lockWake_ = null;
        if (state !== kLockWaiting && this.lockAsked_ === asked) this.lockAsked_ = null;
        resolve(state);
      };
      const waiting = () => finish(kLockWaiting);
      const timer = Number.isFinite(waitMs) && waitMs < kLongestTimeout ? setTimeout(waiting, waitMs) : null;
      this.lockWake_ = waiting;
      asked.then(finish);
    });
  }

  // The player broke off a save that waited for another tab: the request is given up.
  giveUpChronicleLock() {
    this.lockAsked_ = null;
    this.disk.releaseAbandoned(this.fs);
  }

  // A chronicle the browser refused to store is kept, and the player hears of it at once.
  unlockChronicle() {
    return this.disk.unlockChronicle().then(() => {
      this.onStored_();
      this.onSaved();
    }, (error) => {
      this.onTrouble_(`The chronicle could not be stored (${error?.message ?? error}). ` +
        "Its records are kept in this page until it is closed: use Export to keep them.");
    });
  }

  showReplayState(state) {
    this.replayState = state;
    this.onReplayState(state);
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

// The host as one instance sees it: the page's host while the instance is the running one; once
// its sitting was stopped, a host that never answers, so that the instance sleeps for good in
// its next wait and nothing it does reaches the page.
const kHostCalls = ["present", "takeKeys", "discardKeys", "wait", "nowMs", "soundPlay", "soundStop",
  "lockChronicle", "giveUpChronicleLock", "unlockChronicle", "handOver", "finished", "showReplayState"];
const kNever = () => new Promise(() => {});
const kSilent = { takeKeys: () => [], wait: kNever, lockChronicle: kNever, unlockChronicle: kNever,
  nowMs: () => 0 };

export function instanceHost(host) {
  let live = true;
  const facade = {};
  for (const name of kHostCalls) {
    facade[name] = (...args) => (live ? host[name](...args) : kSilent[name]?.());
  }
  return { facade, cut: () => { live = false; } };
}

// Runs sittings: the launcher (or the program a sitting names), then each program a hand-over
// names, until one finishes.
export class Runner {
  // `createIskarn`: the programs' module factory; `recording`: the sitting's Recording;
  // `onReport(line)`: a line of standard error; `onEnd(status)`: the sitting's last program
  // ended. `compiled`: the programs' WebAssembly module, compiled once (a promise), so that a
  // hand-over only instantiates it afresh.
  constructor({ host, createIskarn, recording, onReport, onEnd, onProgram = () => {}, compiled = null }) {
    this.host = host;
    this.createIskarn_ = createIskarn;
    this.compiled_ = compiled;
    this.recording = recording;
    this.disk = host.disk;  // the player's disk, the one a sitting uses unless it names another
    this.onReport_ = onReport;
    this.onEnd_ = onEnd;
    this.onProgram_ = onProgram;
    this.running = false;
    this.module = null;     // the running program's instance
    this.starting_ = false; // an instance is being made (its preRun not yet run)
    this.current_ = null;   // { cut, end(status) } of the running instance
    this.stopped_ = false;
  }

  // A sitting; `options` may name its first program and environment, another disk (a
  // throw-away one: { contents, lockChronicle, ... } as Disk has them), another recording, and a
  // preRun(fs) after the disk is filled. Resolves with the last program's status, or null when
  // the sitting was stopped.
  async sitting({ program = kFirstProgram, env = {}, disk = this.disk, recording = this.recording,
    preRun = () => {} } = {}) {
    this.running = true;
    this.stopped_ = false;
    let over;
    this.over_ = new Promise((resolve) => { over = resolve; });
    this.host.disk = disk;
    recording.restart();
    let status;
    for (;;) {
      status = await this.runProgram_(program, env, { disk, recording, preRun });
      if (this.stopped_) break;
      const next = this.host.next;
      if (!next) break;
      ({ program, env } = next);
    }
    this.running = false;
    this.module = null;
    this.current_ = null;
    this.host.speaker.stop();
    this.host.disk = this.disk;
    over();
    if (this.stopped_) return null;
    this.onEnd_(this.host.status ?? status);
    return this.host.status ?? status;
  }

  // Ends the running sitting at once, as a closed tab ends it: what its program has not saved is
  // lost. Not while an instance is being made or a save holds the chronicle (false: ask again).
  // Resolves once the sitting has ended.
  async stop() {
    if (!this.running) return true;
    if (this.starting_ || !this.current_ || this.host.disk.held_) return false;
    this.stopped_ = true;
    this.current_.cut();
    this.current_.end(null);
    // A sitting started next must not find this one's ending still to come.
    await this.over_;
    return true;
  }

  // One program in a fresh instance; resolves with its exit status once it ended.
  async runProgram_(program, env, { disk, recording, preRun }) {
    const host = this.host;
    this.starting_ = true;
    const contents = await disk.contents();
    const { facade, cut } = instanceHost(host);
    return new Promise((resolve, reject) => {
      let fs = null;
      let done = false;
      const ended = (status) => {
        if (done) return;
        done = true;
        this.starting_ = false;
        cut();
        if (fs) {
          recording.collect(fs);
          disk.releaseAbandoned(fs);
        }
        resolve(status);
      };
      this.current_ = { cut, end: ended };
      this.createIskarn_({
        ...(this.compiled_ && { instantiateWasm: instantiateFrom(this.compiled_, (error) => {
          this.onReport_(`The programs cannot start: ${error?.message ?? error}`);
          ended(1);
        }) }),
        thisProgram: program,
        iskarnHost: facade,
        print: (line) => console.log(line),
        printErr: (line) => this.onReport_(line),
        preRun: [(module) => {
          fs = module.FS;
          Object.assign(module.ENV, env, { ISKARN_CONSOLE: "web", ISKARN_DATA: kDiskPath });
          // Whether this program records is the page's to say, whatever the last one carried.
          delete module.ENV.ISKARN_RECORD;
          Disk.fill(fs, contents);
          recording.prepare(fs, module.ENV, contents.chronicle);
          preRun(fs);
          // The program's last word comes just before it returns from main: once the page has
          // control again the instance is over, whether or not the runtime said so.
          host.startInstance(fs, () => setTimeout(() => ended(host.status ?? 0), 0), program);
          this.module = module;
          this.starting_ = false;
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
