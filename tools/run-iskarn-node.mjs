#!/usr/bin/env node
// run-iskarn-node.mjs PROGRAM: runs the WebAssembly build of the programs under node, as the
// native programs run: PROGRAM ("launcher", "ISKARN01", "ISKARN30") first, then each program a
// hand-over names, every one in a fresh instance with the environment the one before left
// (the ISKARN_* variables), on the real file system and the process's own standard input and
// output (so that what one program leaves of a key script goes to the next). Exits with the
// last program's status. The module is the node build in $ISKARN_WEB_NODE (default
// build-web/node beside this script's tools/ directory).
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const nodeBuild = process.env.ISKARN_WEB_NODE || path.join(here, "..", "build-web", "node");
const require = createRequire(import.meta.url);
const createIskarn = require(path.join(nodeBuild, "iskarn.js"));
// Compiled once: each instance of a run only instantiates it.
const compiled = new WebAssembly.Module(readFileSync(path.join(nodeBuild, "iskarn.wasm")));

// The host of a run under node: the scripted console asks it only for the hand-over and the
// chronicle's lock (which no other tab can hold here); a web console would find no keys.
function makeHost(started) {
  return {
    next: null,
    present() {},
    takeKeys: () => [],
    discardKeys() {},
    nowMs: () => performance.now() - started,
    wait: (deadlineMs) =>
      new Promise((resolve) => setTimeout(resolve, Math.max(0, deadlineMs - (performance.now() - started)))),
    soundPlay() {},
    soundStop() {},
    lockChronicle: () => Promise.resolve(),
    unlockChronicle: () => Promise.resolve(),
    handOver(program, env) {
      this.next = { program, env };
    },
    finished() {},
  };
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

function runInstance(program, env) {
  const host = makeHost(performance.now());
  const before = new Map(kProcessEvents.map((event) => [event, process.listeners(event)]));
  return new Promise((resolve, reject) => {
    let done = false;
    const ended = (status) => {
      if (done) return;
      done = true;
      for (const event of kProcessEvents) {
        for (const listener of process.listeners(event)) {
          if (!before.get(event).includes(listener)) process.removeListener(event, listener);
        }
      }
      resolve({ status, next: host.next });
    };
    createIskarn({
      thisProgram: program,
      iskarnHost: host,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance), reject);
        return {};
      },
      preRun: [(module) => {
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

const [program] = process.argv.slice(2);
if (!program) {
  process.stderr.write("usage: run-iskarn-node.mjs PROGRAM\n");
  process.exit(2);
}
let env = {};
for (const [name, value] of Object.entries(process.env)) {
  if (name.startsWith("ISKARN_")) env[name] = value;
}
let current = program;
for (;;) {
  const { status, next } = await runInstance(current, env);
  if (!next) process.exit(status);
  ({ program: current, env } = next);
}
