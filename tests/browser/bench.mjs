// The page's figures in headless chromium (medians of several runs on a local server):
//   download   the bytes of everything the page loads, raw, gzip -9 and brotli (quality 11)
//   cold load  navigation to the first picture of the title, with an empty cache
//   hand-over  the launcher's last word to the menu's first picture
//   key→canvas a step on the land: the key event to the canvas's changed band (p50, p99)
//   CPU        the tab's main-thread busy time while the menu waits for 10 s, and the time of
//              every thread of the browser's processes (its audio among them) while it waits
//              with the audio context suspended
//   memory     the WebAssembly memory of the game's instance on the land (and the picture's)
// Usage: node tests/browser/bench.mjs [RUNS]  (the site in build-web/site, the native build in
// build/bin for the screens to wait for).
import { readdirSync, readFileSync } from "node:fs";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";
import * as h from "./harness.mjs";

const runs = Number(process.argv[2] ?? 5);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const kb = (bytes) => (bytes / 1024).toFixed(1);

// The CPU seconds (user and system, every thread) of process `root` and all it started, from
// /proc: a process that ends in between takes its time with it.
function treeCpuSeconds(root) {
  const parents = new Map();
  const ticks = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {
      // ended while we looked
    }
  }
  const inTree = (pid) => {
    for (let at = pid; at > 1; at = parents.get(at) ?? 0) if (at === root) return true;
    return false;
  };
  let total = 0;
  for (const [pid, used] of ticks) if (inTree(pid)) total += used;
  return total / 100;  // USER_HZ
}

const reason = await h.missingReason();
if (reason) {
  console.log(`browser benchmark skipped: ${reason}`);
  process.exit(0);
}
const server = await h.serveSite();
const browser = await h.launchBrowser();
const disk = h.makeDisk();
try {
  // Download: every response of a cold load, once the title shows.
  {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const bodies = new Map();
    page.on("response", async (response) => {
      if (response.request().method() !== "GET" || response.status() !== 200) return;
      try {
        bodies.set(new URL(response.url()).pathname, await response.buffer());
      } catch {
        // a response without a body
      }
    });
    await page.goto(server.url);
    await h.waitForCells(page, h.nativeScreen("", disk), "the title");
    await new Promise((resolve) => setTimeout(resolve, 500));
    let raw = 0;
    let gzip = 0;
    let brotli = 0;
    console.log("download (bytes: raw, gzip -9, brotli 11):");
    for (const [path, body] of [...bodies].sort((a, b) => b[1].length - a[1].length)) {
      const g = gzipSync(body, { level: 9 }).length;
      const b = brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
      raw += body.length;
      gzip += g;
      brotli += b;
      console.log(`  ${path.padEnd(32)} ${String(body.length).padStart(8)} ${String(g).padStart(8)} ${String(b).padStart(8)}`);
    }
    console.log(`  ${"all".padEnd(32)} ${String(raw).padStart(8)} ${String(gzip).padStart(8)} ${String(brotli).padStart(8)}`);
    console.log(`download compressed: ${kb(gzip)} KB gzip, ${kb(brotli)} KB brotli (goal <= 500 KB)`);
    await context.close();
  }

  // Cold load and hand-over: fresh contexts (empty cache and storage), RUNS times.
  const loads = [];
  const handOvers = [];
  const title = h.nativeScreen("", disk);
  const menu = h.nativeScreen("{Enter}", disk);
  for (let i = 0; i < runs; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(server.url);
    await h.waitForCells(page, title, "the title");
    loads.push(await page.evaluate(() => window.iskarnPage.host.timeline[0].firstPictureAt));
    await h.typeScript(page, "{Enter}");
    await h.waitForCells(page, menu, "the menu");
    const [launcher, menuProgram] = await page.evaluate(() => window.iskarnPage.host.timeline);
    handOvers.push(menuProgram.firstPictureAt - launcher.lastWordAt);
    await context.close();
  }
  console.log(`cold load to the first picture: median ${median(loads).toFixed(0)} ms of ${runs} (goal <= 1000 ms)`);
  console.log(`hand-over launcher -> menu: median ${median(handOvers).toFixed(1)} ms of ${runs} (goal <= 50 ms)`);

  // CPU at the menu, and the game's memory and key latency on the land.
  {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(server.url);
    await h.waitForCells(page, title, "the title");
    await h.typeScript(page, "{Enter}");
    await h.waitForCells(page, menu, "the menu");
    // The browser's processes while the audio context the key made still runs (the speaker
    // suspends it after some seconds of silence).
    const pid = browser.process().pid;
    const runningBefore = treeCpuSeconds(pid);
    const runningStarted = Date.now();
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const runningCpu = (treeCpuSeconds(pid) - runningBefore) / ((Date.now() - runningStarted) / 1000);
    const stillRunning = await page.evaluate(() => window.iskarnPage.speaker.context?.state === "running");
    console.log(`CPU of the browser's processes, every thread, at the menu for 3 s with the audio ` +
      `${stillRunning ? "running" : "suspended before the end"}: ${(runningCpu * 100).toFixed(2)} % of a core`);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const cdp = await page.createCDPSession();
    await cdp.send("Performance.enable");
    const busy = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
    const before = await busy();
    const started = Date.now();
    await new Promise((resolve) => setTimeout(resolve, 10000));
    const cpu = (await busy() - before) / ((Date.now() - started) / 1000);
    console.log(`CPU of the tab at the menu for 10 s: ${(cpu * 100).toFixed(2)} % of a core (goal <= 1 %)`);
    // The whole browser, once the speaker has suspended the audio context the key made.
    await page.waitForFunction(() => window.iskarnPage.speaker.context?.state === "suspended", { timeout: 20000 });
    const cpuBefore = treeCpuSeconds(pid);
    const treeStarted = Date.now();
    await new Promise((resolve) => setTimeout(resolve, 10000));
    const treeCpu = (treeCpuSeconds(pid) - cpuBefore) / ((Date.now() - treeStarted) / 1000);
    console.log(`CPU of the browser's processes, every thread, at the menu for 10 s with the audio ` +
      `suspended: ${(treeCpu * 100).toFixed(2)} % of a core (goal <= 1 %)`);

    let script = "{Enter}";
    for (const keys of ["C", "brand{Enter}", "4", "n", "{PgDn}", "{PgDn}"]) {
      script += keys;
      await h.typeScript(page, keys);
      await h.waitForCells(page, h.nativeScreen(script, disk), `after ${keys}`);
    }
    const memory = await page.evaluate(() => ({
      game: window.iskarnPage.runner.module.HEAPU8.length,
      picture: window.iskarnPage.screen.picture_.HEAPU8.length,
    }));
    console.log(`WebAssembly memory of the game on the land: ${(memory.game / 1048576).toFixed(1)} MB ` +
      `(the picture module ${(memory.picture / 1048576).toFixed(1)} MB; goal <= 16 MB)`);

    // Steps between two squares of the path, where nothing is met: the key's event to the
    // canvas's changed band.
    await page.evaluate(() => {
      const { screen } = window.iskarnPage;
      const present = screen.present.bind(screen);
      window.bench = { keyAt: null, paintedAt: null };
      document.addEventListener("keydown", (event) => {
        window.bench = { keyAt: event.timeStamp, paintedAt: null };
      }, true);
      screen.present = (...args) => {
        const paints = screen.paints;
        present(...args);
        if (screen.paints > paints && window.bench.paintedAt === null) window.bench.paintedAt = performance.now();
      };
    });
    const steps = 100;
    const latencies = [];
    for (let i = 0; i < steps; ++i) {
      const key = i % 2 ? "{PgDn}" : "{Home}";
      script += key;
      const expected = h.nativeScreen(script, disk);
      await h.typeScript(page, key);
      await h.waitForCells(page, expected, `step ${i + 1}`);
      latencies.push(await page.evaluate(() => window.bench.paintedAt - window.bench.keyAt));
    }
    console.log(`key to changed canvas, a step on the land: p50 ${percentile(latencies, 50).toFixed(2)} ms, ` +
      `p99 ${percentile(latencies, 99).toFixed(2)} ms of ${latencies.length} (goal p99 <= 16 ms)`);
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
  h.removeDir(disk);
}
