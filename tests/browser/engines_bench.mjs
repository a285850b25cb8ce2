// The page's figures in each browser engine (Chromium, Firefox ESR, WebKitGTK; tests/browser/
// engines.mjs drives them), each a median of several runs on a local server:
//   idle CPU     every process of the browser (its audio included), summed from /proc over a
//                window while the menu waits after the first key (once the audio context has
//                been suspended, silent), beside a plain page of the same server measured
//                the same way in the same browser just after, as long after its own visit
//   key→paint    a step on the land: the key event to the frame that shows the changed canvas
//                (a message posted from the next animation frame arrives once it is painted),
//                and to the changed canvas itself (p50, p99)
//   first visit  every request the server answers for a fresh profile's first visit, the
//                service worker's included, each file counted at its gzip -9 size
//   cold load    navigation to the first picture of the title, a fresh profile each time
// Where pulseaudio is installed a server of the benchmark's own, with a null sink, plays the
// browsers' sound (Firefox runs its audio only with one).
// Usage: node tests/browser/engines_bench.mjs [RUNS] [ENGINE...]  (the site in build-web/site,
// the native build in $ISKARN_BIN for the screens to wait for). Prints one line a figure and a
// table of the medians.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { engineMissing, kEngines, launchEngine } from "./engines.mjs";
import * as h from "./harness.mjs";

const [runsArg, ...engineArgs] = process.argv.slice(2);
const runs = Number(runsArg ?? 5);
const engines = engineArgs.length ? engineArgs : kEngines;
const kIdleSeconds = Number(process.env.ENGINES_BENCH_IDLE_SECONDS ?? 10);
// After a page shows, before its idle window (Firefox's audio starts about 2 s after the key).
const kSettleMs = 3000;
// Some 10-18 s after any visit to an http page a browser does chores of its own (its history, its
// preferences, its cache's index: 10-19 % of a core for a second or two); an idle window begins
// after them, for the page and for the plain page it is held against alike.
const kIdleFromVisitMs = 25000;
const kSteps = 100;
const kSite = process.env.ISKARN_SITE ?? join(import.meta.dirname, "..", "..", "build-web", "site");

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const kb = (bytes) => (bytes / 1024).toFixed(1);

// ---- CPU of a process and all its descendants, from /proc/PID/stat (utime + stime, in ticks)

const kTicksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());

function processTicks() {
  const all = new Map();  // pid -> { parent, ticks }
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, "utf8");
    } catch {
      continue;  // ended meanwhile
    }
    // The name in parentheses may hold spaces; the fields after it are plain.
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    all.set(Number(name), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
  }
  return all;
}

function treeTicks(root) {
  const all = processTicks();
  const tree = new Map();
  const children = new Map();
  for (const [pid, { parent }] of all) {
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    if (!all.has(pid)) continue;
    tree.set(pid, all.get(pid).ticks);
    stack.push(...(children.get(pid) ?? []));
  }
  return tree;
}

// The share of one core the tree of `root` used over `seconds`: what each process it has at the
// end used since the start (a process that began meanwhile, all of its time).
async function treeCpu(root, seconds) {
  const before = treeTicks(root);
  const started = performance.now();
  await delay(seconds * 1000);
  const after = treeTicks(root);
  const elapsed = (performance.now() - started) / 1000;
  let ticks = 0;
  for (const [pid, now] of after) ticks += now - (before.get(pid) ?? 0);
  return ticks / kTicksPerSecond / elapsed;
}

// ---- an audio server of our own, where pulseaudio is installed

async function startAudioServer() {
  if (!existsSync("/usr/bin/pulseaudio")) return null;
  const dir = mkdtempSync(join(tmpdir(), "iskarn-bench-pulse-"));
  const socket = join(dir, "native");
  const server = spawn("/usr/bin/pulseaudio", ["--daemonize=no", "--exit-idle-time=-1", "-n",
    "--disable-shm", "--load=module-null-sink",
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`],
  { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir }, stdio: "ignore" });
  for (let i = 0; i < 50 && !existsSync(socket); ++i) await delay(100);
  if (!existsSync(socket)) {
    server.kill();
    rmSync(dir, { recursive: true, force: true });
    return null;
  }
  return { server: `unix:${socket}`, stop: () => { server.kill(); rmSync(dir, { recursive: true, force: true }); } };
}

// ---- the figures of one engine

const title = () => h.nativeScreen("", disk);
const menu = () => h.nativeScreen("{Enter}", disk);

async function idleCpu(server) {
  const tab = await launchEngine(engine);
  try {
    if (!tab.pid) throw new Error(`no process of ${engine} to measure`);
    const opened = Date.now();
    await tab.open(server.url);
    await h.waitForCells(tab, title(), "the title");
    await tab.type("{Enter}");
    await h.waitForCells(tab, menu(), "the menu");
    // The idle state a player leaves the page in: the audio context made at the key is suspended
    // once it has been silent a while (or never ran, without an audio server).
    await tab.waitForFunction(() => window.iskarnPage.speaker?.context?.state !== "running",
      { timeout: 30000, polling: 100 });
    await delay(kSettleMs);
    await delay(Math.max(0, kIdleFromVisitMs - (Date.now() - opened)));
    const sinceOpened = Date.now() - opened;
    const game = await treeCpu(tab.pid, kIdleSeconds);
    // Beside it a plain page of the same server, measured as long after its own visit (the
    // browser's chores follow it too, and never about:blank).
    const plainOpened = Date.now();
    await tab.navigate(new URL("UNIFONT-LICENSE.txt", server.url).href);
    await delay(Math.max(0, sinceOpened - (Date.now() - plainOpened)));
    const blank = await treeCpu(tab.pid, kIdleSeconds);
    // Back at the menu for what is measured next.
    await tab.open(server.url);
    await h.waitForCells(tab, title(), "the title again");
    await tab.type("{Enter}");
    await h.waitForCells(tab, menu(), "the menu again");
    return { blank, game, tab };
  } catch (error) {
    await tab.close();
    throw error;
  }
}

// Steps between two squares of the path, where nothing is met: the key's event to the changed
// canvas, and to the frame that shows it.
async function keyToPaint(tab) {
  let script = "{Enter}";
  for (const keys of ["C", "brand{Enter}", "4", "n", "{PgDn}", "{PgDn}"]) {
    script += keys;
    await tab.type(keys);
    await h.waitForCells(tab, h.nativeScreen(script, disk), `after ${keys}`);
  }
  await tab.evaluate(() => {
    const { screen } = window.iskarnPage;
    const present = screen.present.bind(screen);
    const painted = new MessageChannel();
    painted.port1.onmessage = () => { window.bench.paintedAt = performance.now(); };
    window.bench = { keyAt: null, changedAt: null, paintedAt: null };
    document.addEventListener("keydown", (event) => {
      window.bench = { keyAt: event.timeStamp, changedAt: null, paintedAt: null };
    }, true);
    screen.present = (...args) => {
      const paints = screen.paints;
      present(...args);
      if (screen.paints > paints && window.bench.changedAt === null) {
        window.bench.changedAt = performance.now();
        requestAnimationFrame(() => painted.port2.postMessage(0));
      }
    };
  });
  const changed = [];
  const painted = [];
  for (let i = 0; i < kSteps; ++i) {
    const key = i % 2 ? "{PgDn}" : "{Home}";
    script += key;
    const expected = h.nativeScreen(script, disk);
    await tab.type(key);
    await h.waitForCells(tab, expected, `step ${i + 1}`);
    await tab.waitForFunction(() => window.bench.paintedAt !== null, { timeout: 5000, polling: 10 });
    const { keyAt, changedAt, paintedAt } = await tab.evaluate(() => window.bench);
    changed.push(changedAt - keyAt);
    painted.push(paintedAt - keyAt);
  }
  return { changed, painted };
}

// The gzip -9 size of a requested path of the site (its .gz copy where the build wrote one).
function gzipSize(path) {
  const relative = decodeURIComponent(path.split("?")[0]).replace(/^\/+/, "") || "index.html";
  const file = join(kSite, relative.endsWith("/") ? `${relative}index.html` : relative);
  if (existsSync(`${file}.gz`) && statSync(`${file}.gz`).mtimeMs >= statSync(file).mtimeMs) {
    return statSync(`${file}.gz`).size;
  }
  return existsSync(file) ? gzipSync(readFileSync(file), { level: 9 }).length : 0;
}

async function firstVisit() {
  const log = join(mkdtempSync(join(tmpdir(), "iskarn-bench-log-")), "requests");
  process.env.ISKARN_SERVE_LOG = log;
  const server = await h.serveSite(kSite);
  delete process.env.ISKARN_SERVE_LOG;
  const tab = await launchEngine(engine);
  try {
    await tab.open(server.url);
    await h.waitForCells(tab, title(), "the title");
    // The service worker keeps the site for offline play: its requests follow the page's.
    let size = -1;
    for (let quiet = 0; quiet < 15; ++quiet) {
      const now = existsSync(log) ? statSync(log).size : 0;
      if (now !== size) quiet = 0;
      size = now;
      await delay(100);
    }
  } finally {
    await tab.close();
    server.close();
  }
  const answered = readFileSync(log, "utf8").split("\n").filter(Boolean).map((line) => line.split(" "));
  rmSync(join(log, ".."), { recursive: true, force: true });
  const sent = answered.filter(([status]) => status === "200");
  const files = [...new Set(sent.map(([, path]) => path))];
  return { requests: answered.length, files: files.length,
    gzip: sent.reduce((sum, [, path]) => sum + gzipSize(path), 0),
    once: files.reduce((sum, path) => sum + gzipSize(path), 0) };
}

async function coldLoad(server) {
  const tab = await launchEngine(engine);
  try {
    await tab.open(server.url);
    await h.waitForCells(tab, title(), "the title");
    return await tab.evaluate(() => window.iskarnPage.host.timeline[0].firstPictureAt);
  } finally {
    await tab.close();
  }
}

// ---- the run

const reason = await h.missingReason({ chromium: false });
if (reason) {
  console.log(`engines benchmark skipped: ${reason}`);
  process.exit(0);
}
const audio = await startAudioServer();
if (audio) process.env.PULSE_SERVER = audio.server;
console.log(`engines benchmark: ${runs} runs, idle windows of ${kIdleSeconds} s, ` +
  `${audio ? "a pulseaudio null sink" : "no audio server"}`);
const disk = h.makeDisk();
const table = [];
let engine;
try {
  for (engine of engines) {
    const missing = await engineMissing(engine);
    if (missing) {
      console.log(`${engine}: skipped: ${missing}`);
      continue;
    }
    const server = await h.serveSite(kSite);
    try {
      const blanks = [];
      const games = [];
      let steps = null;
      for (let i = 0; i < runs; ++i) {
        const { blank, game, tab } = await idleCpu(server);
        blanks.push(blank);
        games.push(game);
        try {
          if (i === 0) steps = await keyToPaint(tab);
        } finally {
          await tab.close();
        }
      }
      const above = median(games.map((game, i) => game - blanks[i]));
      console.log(`${engine}: idle CPU of all its processes at the menu: ${(median(games) * 100).toFixed(2)} % ` +
        `of a core, a plain page ${(median(blanks) * 100).toFixed(2)} %, the menu above it ` +
        `${(above * 100).toFixed(2)} % (medians of ${runs} windows of ${kIdleSeconds} s; goal <= 0.2 % above)`);
      const p = (values, q) => percentile(values, q).toFixed(2);
      console.log(`${engine}: key to painted canvas, a step on the land: p50 ${p(steps.painted, 50)} ms, ` +
        `p99 ${p(steps.painted, 99)} ms; to the changed canvas p50 ${p(steps.changed, 50)} ms, ` +
        `p99 ${p(steps.changed, 99)} ms (${kSteps} steps; goal p99 <= 16 ms)`);
      const visits = [];
      for (let i = 0; i < runs; ++i) visits.push(await firstVisit());
      const visit = visits.sort((a, b) => a.gzip - b.gzip)[visits.length >> 1];
      console.log(`${engine}: first visit, all requests: ${kb(visit.gzip)} KB gzip -9 in ` +
        `${visit.requests} requests, ${kb(visit.once)} KB for its ${visit.files} files once each ` +
        `(median of ${runs}; goal <= 250 KB)`);
      const loads = [];
      for (let i = 0; i < runs; ++i) loads.push(await coldLoad(server));
      console.log(`${engine}: cold load to the first picture: median ${median(loads).toFixed(0)} ms of ${runs} ` +
        `(min ${Math.min(...loads).toFixed(0)}, max ${Math.max(...loads).toFixed(0)}; goal <= 150 ms)`);
      table.push({ engine, idle: `${(above * 100).toFixed(2)} % (${(median(games) * 100).toFixed(2)} - ${(median(blanks) * 100).toFixed(2)})`,
        paint: `${p(steps.painted, 99)} ms`, visit: `${kb(visit.gzip)} KB`, load: `${median(loads).toFixed(0)} ms` });
    } finally {
      server.close();
    }
  }
} finally {
  h.removeDir(disk);
  audio?.stop();
}
console.log("\n| engine | idle CPU above a plain page (menu - plain page), % of a core | key to painted canvas, p99 | first visit, gzip | cold load to the first picture |");
console.log("|---|---|---|---|---|");
for (const row of table) console.log(`| ${row.engine} | ${row.idle} | ${row.paint} | ${row.visit} | ${row.load} |`);
