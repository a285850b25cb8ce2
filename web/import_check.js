// The check of a chronicle file before the page imports it: the programs' own chronicle reader,
// run in an instance of its own on the file's bytes; a damaged file's reason is the reader's.
import { Disk } from "./disk.js";
import { instantiateFrom } from "./runner.js";

// An instance that shows nothing and reads no keys.
const kQuietHost = {
  present() {}, takeKeys: () => [], discardKeys() {}, nowMs: () => 0,
  wait: () => Promise.resolve(), soundPlay() {}, soundStop() {},
  lockChronicle: () => Promise.resolve(), unlockChronicle: () => Promise.resolve(),
  handOver() {}, finished() {},
};

// Resolves with { status, reason }: status 0 for a sound chronicle, else the reader's reason.
// `compiled`: the programs' compiled module (a promise), or null to have it compiled afresh.
export function checkChronicle(createIskarn, { texts }, bytes, compiled = null) {
  return new Promise((resolve, reject) => {
    const lines = [];
    let done = false;
    const ended = (status) => {
      if (done) return;
      done = true;
      resolve({ status, reason: lines.join("\n") });
    };
    createIskarn({
      ...(compiled && { instantiateWasm: instantiateFrom(compiled, (error) => {
        lines.push(String(error?.message ?? error));
        ended(1);
      }) }),
      thisProgram: "check-chronicle",
      iskarnHost: kQuietHost,
      print: () => {},
      printErr: (line) => lines.push(line),
      preRun: [(module) => {
        Object.assign(module.ENV, { ISKARN_CONSOLE: "web", ISKARN_DATA: "/disk" });
        Disk.fill(module.FS, { texts, chronicle: bytes });
      }],
      onExit: ended,
      onAbort: (what) => { lines.push(String(what)); ended(1); },
    }).catch(reject);
  });
}
