#!/usr/bin/env node
// run-iskarn-node.mjs PROGRAM: runs the WebAssembly build of the programs under node, as the
// native programs run: PROGRAM ("launcher", "ISKARN01", "ISKARN30") first, then each program a
// hand-over names, every one in a fresh instance with the environment the one before left
// (the ISKARN_* variables), on the real file system and the process's own standard input and
// output (so that what one program leaves of a key script goes to the next). Exits with the
// last program's status. The module is the node build in $ISKARN_WEB_NODE (default
// build-web/node beside this script's tools/ directory).
//
// As a module it gives runSitting(), which tests call with a host of their own.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const nodeBuild = process.env.ISKARN_WEB_NODE || path.join(here, "..", "build-web", "node");
const require = createRequire(import.meta.url);
const createIskarn = require(path.join(nodeBuild, "iskarn.js"));
// Compiled once: each instance of a run only instantiates it.
const compiled = new WebAssembly.Module(readFileSync(path.join(nodeBuild, "iskarn.wasm")));

// The functions the build lets Asyncify instrument (tools/asyncify-wait-paths wrote them, * for a
// character emcc would misread): a function of the module on the stack of a wait and not among
// them would be run again from its start when the wait ends. Every wait of a run is held to them.
const waitPathsFile = path.join(nodeBuild, "..", "names", "node", "asyncify-only.txt");
const waitPaths = (() => {
  let text;
  try {
    text = readFileSync(waitPathsFile, "utf8");
  } catch {
    return null;  // a build that instruments every function that may wait
  }
  const patterns = text.split("\n").filter(Boolean)
    .map((name) => new RegExp(`^${name.replace(/[\\^$+?.()|[\]{}]/g, "\\$&").replaceAll("*", ".*")}$`));
  return (name) => patterns.some((pattern) => pattern.test(name));
})();
Error.stackTraceLimit = Infinity;

// The module's functions on a wait's stack (V8 names a frame "at NAME (wasm://wasm/...)").
function waitFrames(stack) {
  return stack.split("\n").map((line) => /^\s*at (.*) \(wasm:\/\/wasm\/[^()]*\)$/.exec(line)?.[1])
    .filter(Boolean);
}

function checkWaitStack(stack) {
  const frames = waitFrames(stack);
  if (frames.every(waitPaths)) return;
  process.stderr.write(`a wait under functions Asyncify does not instrument (${waitPathsFile}), ` +
    `marked !, innermost first:\n${frames.map((name) => (waitPaths(name) ? "  " : "! ") + name).join("\n")}\n`);
  process.exit(70);
}

// The host of a run in the scripted console: it asks only for the hand-over and the chronicle's
// lock (which no other tab can hold here); a web console would find no keys in it.
export class QuietHost {
  constructor() {
    this.started = performance.now();
    this.next = null;
    this.status = null;
  }
  startInstance() {
    this.started = performance.now();
    this.next = null;
  }
  present() {}
  takeKeys() {
    return [];
  }
  discardKeys() {}
  nowMs() {
    return performance.now() - this.started;
  }
  wait(deadlineMs) {
    return new Promise((resolve) => setTimeout(resolve, Math.max(0, deadlineMs - this.nowMs())));
  }
  soundPlay() {}
  soundStop() {}
  lockChronicle() {
    return Promise.resolve();
  }
  unlockChronicle() {
    return Promise.resolve();
  }
  handOver(program, env) {
    this.next = { program, env };
  }
  finished(status) {
    this.status = status;
  }
}

// An instance that ends closes every descriptor it has, and on the real file system its standard
// streams are the process's own: the next program still needs them, as after an exec.
function keepStandardStreams(FS) {
  FS.quit = () => {
    for (const stream of FS.streams) {
      if (stream && stream.fd > 2) FS.close(stream);
    }
  };
}

// Each instance adds handlers of its own to the process; an ended instance's go with it.
const kProcessEvents = ["uncaughtException", "unhandledRejection"];

// One program in a fresh instance: resolves with its status and its module once it has ended.
export function runInstance(program, env, host) {
  host.startInstance?.();
  const before = new Map(kProcessEvents.map((event) => [event, process.listeners(event)]));
  return new Promise((resolve, reject) => {
    let done = false;
    let instance = null;
    const ended = (status) => {
      if (done) return;
      done = true;
      for (const event of kProcessEvents) {
        for (const listener of process.listeners(event)) {
          if (!before.get(event).includes(listener)) process.removeListener(event, listener);
        }
      }
      resolve({ status, module: instance });
    };
    createIskarn({
      thisProgram: program,
      iskarnHost: host,
      iskarnWaitStack: waitPaths ? checkWaitStack : undefined,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((made) => receive(made), reject);
        return {};
      },
      preRun: [(module) => {
        instance = module;
        for (const name of Object.keys(module.ENV)) delete module.ENV[name];
        Object.assign(module.ENV, env);
        keepStandardStreams(module.FS);
      }],
      print: (line) => process.stdout.write(line + "\n"),
      printErr: (line) => process.stderr.write(line + "\n"),
      // The instance has ended only when onExit says so: quit is also called when main unwinds
      // for an asynchronous wait (the runtime is kept alive then), and must not end the process.
      onExit: ended,
      quit: (status, toThrow) => {
        // Anything but the program's own exit is a fault of the run, said as node would.
        if (toThrow && toThrow.name !== "ExitStatus") {
          process.stderr.write(`${toThrow.stack ?? toThrow}\n`);
          ended(status);
        }
        throw toThrow;
      },
      onAbort: (what) => {
        process.stderr.write(String(what) + "\n");
        ended(1);
      },
    }).catch(reject);
  });
}

// The programs of a sitting, from `program` on through every hand-over; `onEnded(program,
// result)` hears of each. Resolves with the last program's status.
export async function runSitting(program, env, host, onEnded = () => {}) {
  for (;;) {
    const result = await runInstance(program, env, host);
    onEnded(program, result);
    if (!host.next) return result.status;
    ({ program, env } = host.next);
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  const [program] = process.argv.slice(2);
  if (!program) {
    process.stderr.write("usage: run-iskarn-node.mjs PROGRAM\n");
    process.exit(2);
  }
  const env = {};
  for (const [name, value] of Object.entries(process.env)) {
    if (name.startsWith("ISKARN_")) env[name] = value;
  }
  process.exit(await runSitting(program, env, new QuietHost()));
}
