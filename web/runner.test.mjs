// The runner's sittings: each program a fresh instance, started after the one before has ended,
// with the environment the hand-over carried and the page's own settings over it; the keys typed
// between two programs reach the next; a stopped sitting's instance no longer reaches the page.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Host, Runner } from "./runner.js";

class FakeFs {
  constructor() { this.files = new Map(); }
  mkdir() {}
  writeFile(path, bytes) { this.files.set(path, bytes); }
  readFile(path) { return this.files.get(path); }
}
const disk = {
  contents: async () => ({ texts: [["IS01.TXT", new Uint8Array(1)]], chronicle: new Uint8Array(0) }),
  releaseAbandoned() {}, held_: null,
};
const recording = { prepare() {}, collect() {}, restart() {}, bytes: null };

// Programs as scripts of what they do with their host; each a fresh "instance".
function fakeFactory(programs, log) {
  return async (options) => {
    const module = { FS: new FakeFs(), ENV: {} };
    for (const step of options.preRun) step(module);
    log.push({ program: options.thisProgram, env: { ...module.ENV } });
    const host = options.iskarnHost;
    Promise.resolve().then(() => programs[options.thisProgram](host, (status) => options.onExit(status)));
    return module;
  };
}

function makeRunner(programs, log, ended) {
  const host = new Host({ screen: { present() {} }, speaker: { play() {}, stop() {} }, disk });
  const runner = new Runner({ host, createIskarn: fakeFactory(programs, log), recording,
    onReport: () => {}, onEnd: (status) => ended.push(status) });
  return { host, runner };
}

test("hand-overs chain fresh instances with the carried environment until one finishes", async () => {
  const log = [];
  const ended = [];
  const programs = {
    async launcher(host, exit) {
      await host.wait(host.nowMs() + 5, true);
      host.handOver("ISKARN01", { ISKARN_SCRIPT_STATE: "carried", ISKARN_RECORD: "/elsewhere", ISKARN_CONSOLE: "script" });
      exit(0);
    },
    async ISKARN01(host, exit) {
      await host.wait(Number.POSITIVE_INFINITY, true);  // a key wait without a deadline
      log.push({ keys: host.takeKeys() });
      host.finished(0);
      exit(0);
    },
  };
  const { host, runner } = makeRunner(programs, log, ended);
  const done = runner.sitting();
  host.press("\r");  // typed while the launcher runs: the menu's type-ahead
  assert.equal(await done, 0);
  assert.deepEqual(log, [
    { program: "launcher", env: { ISKARN_CONSOLE: "web", ISKARN_DATA: "/disk" } },
    // The page's settings over what was carried; the recording is the page's to name.
    { program: "ISKARN01", env: { ISKARN_SCRIPT_STATE: "carried", ISKARN_CONSOLE: "web", ISKARN_DATA: "/disk" } },
    { keys: ["\r"] },
  ]);
  assert.deepEqual(ended, [0]);
  assert.equal(runner.running, false);
});

test("a stopped sitting ends at once and its instance no longer reaches the page", async () => {
  const log = [];
  const ended = [];
  const presented = [];
  const programs = {
    async launcher(host) {
      for (;;) {
        await host.wait(host.nowMs() + 1, false);
        host.present(new Uint8Array(4000), 1, 1, false);
      }
    },
  };
  const { host, runner } = makeRunner(programs, log, ended);
  host.screen = { present: () => presented.push(1) };
  const done = runner.sitting();
  while (presented.length < 2) await new Promise((resolve) => setTimeout(resolve, 2));
  assert.equal(await runner.stop(), true);
  // Once stop resolves the sitting is over: the next one may begin on a disk of its own.
  assert.equal(runner.running, false);
  assert.equal(host.disk, runner.disk);
  assert.equal(await done, null);
  const shown = presented.length;
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(presented.length, shown, "nothing drawn after the stop");
  assert.deepEqual(ended, [], "a stopped sitting is no ending of the game");
});
