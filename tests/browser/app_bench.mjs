// The app's figures in headless chromium (a local server, medians of several runs):
//   offline visit   a visit after the first with the server stopped: navigation to the first
//                   picture of the title on the canvas, the site coming from the service worker
//   tap to canvas   a step on the land tapped on the touch bar: the tap's time (its pointerdown
//                   event's timeStamp) to the canvas's changed band (p50, p99), and the page's
//                   own part of it, from its pointerdown handler to the canvas
// Usage: node tests/browser/app_bench.mjs [RUNS]  (the site in build-web/site, the native build
// in build/bin for the screens to wait for).
import * as h from "./harness.mjs";

const runs = Number(process.argv[2] ?? 9);
const steps = 100;
const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => {
  const s = sorted(values);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const percentile = (values, p) => sorted(values)[Math.min(values.length - 1, Math.ceil((p / 100) * values.length) - 1)];

const reason = await h.missingReason();
if (reason) {
  console.log(`app benchmark skipped: ${reason}`);
  process.exit(0);
}

// Every page notes when the canvas first changes, and when it changes after the latest tap.
function watchCanvas() {
  window.appBench = { firstPicture: null, tapAt: null, paintedAt: null };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    const now = performance.now();
    window.appBench.firstPicture ??= now;
    window.appBench.paintedAt ??= now;
  };
  addEventListener("pointerdown", (event) => {
    window.appBench.tapAt = event.timeStamp;
    window.appBench.handledAt = performance.now();
    window.appBench.paintedAt = null;
  }, true);
}

// The page's parts are up (the screen the waits below look at).
function started(page) {
  return page.waitForFunction(() => window.iskarnPage?.program, { timeout: 20000 });
}

async function tap(page, key) {
  const at = await page.evaluate((wanted) => {
    const button = [...document.querySelectorAll("#touch-keys button")]
      .find((b) => (wanted === null ? "typing" in b.dataset : b.dataset.key === wanted));
    const r = button.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, key);
  await page.touchscreen.tap(at.x, at.y);
}

const server = await h.serveSite();
const browser = await h.launchBrowser();
const disk = h.makeDisk();
try {
  const title = h.nativeScreen("", disk);
  const context = await browser.createBrowserContext();
  const first = await context.newPage();
  await first.goto(server.url);
  await h.waitForCells(first, title, "the title");
  await first.evaluate(() => navigator.serviceWorker.ready);
  await first.close();
  server.close();

  const visits = [];
  for (let i = 0; i < runs; ++i) {
    const page = await context.newPage();
    await page.evaluateOnNewDocument(watchCanvas);
    await page.goto(server.url);
    await started(page);
    await h.waitForCells(page, title, "the title, offline");
    visits.push(await page.evaluate(() => window.appBench.firstPicture));
    await page.close();
  }
  console.log(`second visit to the first picture, offline: median ${median(visits).toFixed(0)} ms ` +
    `of ${runs} (min ${sorted(visits)[0].toFixed(0)}, max ${sorted(visits).at(-1).toFixed(0)}; goal <= 300 ms)`);

  // On a phone standing, offline still: into the land by taps, two steps onto the path, then
  // steps to and fro between two squares of it, where nothing is met.
  const page = await context.newPage();
  await page.emulate({ viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
    userAgent: "Mozilla/5.0 (Linux; Android 14) Mobile" });
  await page.evaluateOnNewDocument(watchCanvas);
  await page.goto(server.url);
  await started(page);
  await h.waitForCells(page, title, "the title");
  const ext = (scan) => "\x00" + String.fromCharCode(scan);
  let script = "";
  for (const [key, keys] of [["\r", "{Enter}"], ["C", "C"], [null, "brand"], ["\r", "{Enter}"], ["4", "4"],
    ["N", "N"], [ext(81), "{PgDn}"], [ext(81), "{PgDn}"]]) {
    script += keys;
    await tap(page, key);
    if (key === null) for (const character of "brand") await page.keyboard.sendCharacter(character);
    await h.waitForCells(page, h.nativeScreen(script, disk), `after ${keys}`);
  }
  const latencies = [];
  const handled = [];  // the page's own part: from its handler of the tap to the canvas
  for (let i = 0; i < steps; ++i) {
    script += i % 2 ? "{PgDn}" : "{Home}";
    const expected = h.nativeScreen(script, disk);  // the turns counted on the panel change too
    await tap(page, i % 2 ? ext(81) : ext(71));
    await h.waitForCells(page, expected, `step ${i + 1}`);
    const { tapAt, handledAt, paintedAt } = await page.evaluate(() => window.appBench);
    latencies.push(paintedAt - tapAt);
    handled.push(paintedAt - handledAt);
  }
  console.log(`tap to changed canvas on the touch bar, a step on the land: p50 ${percentile(latencies, 50).toFixed(2)} ms, ` +
    `p99 ${percentile(latencies, 99).toFixed(2)} ms of ${steps} (goal p99 <= 16 ms)`);
  console.log(`  of which the page's own part, the tap's handler to the canvas: p50 ${percentile(handled, 50).toFixed(2)} ms, ` +
    `p99 ${percentile(handled, 99).toFixed(2)} ms (the rest: the browser handing the tap to the page)`);
  await context.close();
} finally {
  await browser.close();
  server.close();
  h.removeDir(disk);
}
