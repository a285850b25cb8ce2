// What the page's browser tests and benchmark share: the built site served by tools/serve-web,
// Debian's chromium driven by puppeteer-core, keys typed as real key events from key-script
// tokens, the native programs through the scripted console for the screens to expect, and
// render-cells for the window host's picture of a screen.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, copyFileSync, readdirSync } from "node:fs";
import { createServer, request } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { kCp437 } from "../../web/cp437.js";

export const kSource = process.env.ISKARN_SOURCE ?? join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const kBin = process.env.ISKARN_BIN ?? join(kSource, "build", "bin");
export const kSite = process.env.ISKARN_SITE ?? join(kSource, "build-web", "site");

// Why the browser tests cannot run here, or null. With ISKARN_REQUIRE_WEB set they must run.
// Without `chromium` only the site and the native tools are asked about.
export async function missingReason({ chromium = true } = {}) {
  const reasons = [];
  if (!existsSync(join(kSite, "index.html")) || !existsSync(join(kSite, "iskarn.wasm"))) {
    reasons.push(`the site is not built (${kSite}: make web)`);
  }
  if (chromium && !chromiumPath()) reasons.push("chromium is not installed (tools/ensure-deps web)");
  if (chromium) reasons.push(...await puppeteerMissing());
  for (const tool of ["launcher", "render-cells"]) {
    if (!existsSync(join(kBin, tool))) reasons.push(`${tool} is not built in ${kBin}`);
  }
  return reasons.length ? reasons.join("; ") : null;
}

export async function puppeteerMissing() {
  try {
    await import("puppeteer-core");
    return [];
  } catch {
    return ["puppeteer-core is not installed (npm ci in tests/browser)"];
  }
}

// The skip option for node:test, failing instead when the browser tests are required.
export async function skipUnlessReady() {
  const reason = await missingReason();
  if (reason && process.env.ISKARN_REQUIRE_WEB) throw new Error(`the browser tests must run: ${reason}`);
  return reason ? { skip: reason } : {};
}

export function chromiumPath() {
  if (process.env.ISKARN_CHROMIUM) return process.env.ISKARN_CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      if (dir && existsSync(join(dir, name))) return join(dir, name);
    }
  }
  return null;
}

// A server started as `command args`, once it prints its http://127.0.0.1:PORT/ address;
// `close` stops it and then runs `cleanup`.
export function serveFrom(command, args, name, cleanup = () => {}) {
  const server = spawn(command, args, { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(out);
      if (m) resolve({ url: m[0], close: () => { server.kill(); cleanup(); } });
    });
    server.on("exit", (code) => reject(new Error(`${name} ended (${code}): ${out}`)));
  });
}

// The build's game server, or the one ISKARN_SERVER names.
export const kServer = process.env.ISKARN_SERVER ?? join(kBin, "iskarn-server");

// Whether the page's tests on the game server can run: { skip } when they cannot, which is an
// error where the browser tests must run.
export async function gameServerReady() {
  const skip = await skipUnlessReady();
  if (skip.skip) return skip;
  if (existsSync(kServer)) return {};
  if (process.env.ISKARN_REQUIRE_WEB) throw new Error(`the browser tests must run: ${kServer} is not built`);
  return { skip: `${kServer} is not built (it needs Boost)` };
}

// iskarn-server on a port of its own, serving the built site, its state in a new directory
// named from `prefix`, removed when it is closed.
export function serveGameServer(prefix) {
  const state = mkdtempSync(join(tmpdir(), prefix));
  return serveFrom(kServer, ["--listen", "127.0.0.1:0", "--state", state, "--site", kSite],
    "iskarn-server", () => removeDir(state));
}

// The site on http://127.0.0.1:PORT/ through the server of make play-web.
export function serveSite(site = kSite) {
  return serveFrom("python3", [join(kSource, "tools", "serve-web"), site, "0"], "the site's server");
}

export async function launchBrowser(extraArgs = [], env = {}) {
  const { default: puppeteer } = await import("puppeteer-core");
  // Two tabs of the game play side by side: the one behind keeps its timers at full rate.
  const args = ["--mute-audio", "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows", ...extraArgs];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, args, env: { ...process.env, ...env } });
}

// A page of the game, its runner started.
export async function openGame(browser, url, context = browser) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.setViewport({ width: 1024, height: 800 });
  await page.goto(url);
  await page.waitForFunction(() => window.iskarnPage?.program || window.iskarnPage?.failed,
    { timeout: 20000, polling: 50 });
  const failed = await page.evaluate(() => window.iskarnPage.failed);
  if (failed) throw new Error(`the page did not start: ${failed} ${errors.join("; ")}`);
  page.errors = errors;
  return page;
}

// The key-script tokens of `script` ({Enter}, {Up}, {Ctrl-C}, single characters), as the
// puppeteer keys that type them.
const kNamedKeys = { Enter: "Enter", Esc: "Escape", Tab: "Tab", Backspace: "Backspace", Space: " ",
  Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft", Right: "ArrowRight", Home: "Home", End: "End",
  PgUp: "PageUp", PgDn: "PageDown", Ins: "Insert", Del: "Delete" };
export function tokensOf(script) {
  const tokens = [];
  for (let i = 0; i < script.length;) {
    if (script[i] === "\n" || script[i] === "\r") { i += 1; continue; }
    if (script[i] === "{") {
      const end = script.indexOf("}", i);
      tokens.push(script.slice(i + 1, end));
      i = end + 1;
    } else {
      tokens.push({ char: script[i] });
      i += 1;
    }
  }
  return tokens;
}

export async function typeScript(page, script) {
  for (const token of tokensOf(script)) {
    if (typeof token === "object") {
      await page.keyboard.press(token.char);
    } else if (kNamedKeys[token]) {
      await page.keyboard.press(kNamedKeys[token]);
    } else if (/^F\d+$/.test(token)) {
      await page.keyboard.press(token);
    } else if (/^Ctrl-[A-Z]$/.test(token) || token === "Break") {
      await page.keyboard.down("Control");
      await page.keyboard.press(token === "Break" ? "c" : token.slice(5).toLowerCase());
      await page.keyboard.up("Control");
    } else if (/^wait [\d.]+$/.test(token)) {
      await new Promise((resolve) => setTimeout(resolve, 1000 * Number(token.slice(5))));
    } else {
      throw new Error(`the page's tests cannot type {${token}}`);
    }
  }
}

// The site served as serveSite serves it, through a proxy of our own that notes every answer:
// { path, status, referrer } in `answers`, so that the page's tests see on the server's side how
// often a browser downloaded a file, and who asked (the page, or its service worker).
export async function serveSiteWatched(site = kSite) {
  const inner = await serveSite(site);
  const target = new URL(inner.url);
  const answers = [];
  const proxy = createServer((incoming, outgoing) => {
    const forwarded = request({ host: target.hostname, port: target.port, path: incoming.url,
      method: incoming.method, headers: incoming.headers }, (answer) => {
      answers.push({ path: incoming.url.split("?")[0], status: answer.statusCode,
        referrer: incoming.headers.referer ?? null });
      outgoing.writeHead(answer.statusCode, answer.headers);
      answer.pipe(outgoing);
    });
    forwarded.on("error", () => outgoing.destroy());
    incoming.pipe(forwarded);
  });
  await new Promise((resolve) => proxy.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${proxy.address().port}/`, answers,
    close: () => { proxy.close(); proxy.closeAllConnections(); inner.close(); } };
}

// ---- The native programs and their dumps

// A dump shows codes 0, 32 and 255 alike as a blank (as they look): they read back as 32.
const kCodeOf = new Map();
for (let code = 254; code >= 1; --code) kCodeOf.set(kCp437[code], code);

// Every dump in a scripted console's output, as 4000 cell bytes each.
export function dumpsOf(stdout) {
  const lines = stdout.split("\n");
  const screens = [];
  for (let i = 0; i < lines.length; ++i) {
    if (lines[i] !== "=== screen ===") continue;
    const cells = new Uint8Array(4000);
    for (let row = 0; row < 25; ++row) {
      const chars = [...lines[i + 1 + row]];
      const attrs = lines[i + 27 + row];
      for (let col = 0; col < 80; ++col) {
        cells[row * 160 + col * 2] = kCodeOf.get(chars[col].codePointAt(0));
        cells[row * 160 + col * 2 + 1] = parseInt(attrs.slice(col * 2, col * 2 + 2), 16);
      }
    }
    screens.push(cells);
    i += 52;
  }
  return screens;
}

// A game disk of its own: the two texts and `chronicle`.
export function makeDisk(chronicle = new Uint8Array(0)) {
  const disk = mkdtempSync(join(tmpdir(), "iskarn-page-disk-"));
  for (const text of ["IS01.TXT", "IS02.TXT"]) copyFileSync(join(kSource, "data", text), join(disk, text));
  writeFileSync(join(disk, "ISKARN90.LOG"), chronicle);
  return disk;
}

export function copyDisk(disk) {
  const copy = mkdtempSync(join(tmpdir(), "iskarn-page-disk-"));
  for (const name of readdirSync(disk)) copyFileSync(join(disk, name), join(copy, name));
  return copy;
}

export function removeDir(dir) {
  rmSync(dir, { recursive: true, force: true });
}

// Runs a native program through the scripted console on `disk`: { status, stdout, stderr }.
export function runNative(program, script, disk, env = {}) {
  const result = spawnSync(join(kBin, program), [], {
    input: script, env: { ...process.env, ISKARN_CONSOLE: "script", ISKARN_DATA: disk, ...env },
    maxBuffer: 1 << 28,
  });
  return { status: result.status, stdout: result.stdout.toString("utf8"), stderr: result.stderr.toString("utf8") };
}

// The screen the native programs show from the launcher after `script`, on a copy of `disk`.
export function nativeScreen(script, disk) {
  const copy = copyDisk(disk);
  try {
    const result = runNative("launcher", script + "{dump}", copy);
    if (result.status !== 3) throw new Error(`the native run ended with ${result.status}: ${result.stderr}`);
    const screens = dumpsOf(result.stdout);
    return screens[screens.length - 2];  // the last is the dump at the script's end
  } finally {
    removeDir(copy);
  }
}

// The window host's picture of `cells` (RGBA, 720 x 400) with the cursor and the blink phase.
export function windowPicture(cells, cursor, phase) {
  const dir = mkdtempSync(join(tmpdir(), "iskarn-page-render-"));
  try {
    writeFileSync(join(dir, "cells"), cells);
    const args = [];
    if (cursor.shown) args.push("--cursor", `${cursor.row},${cursor.col}`);
    if (!phase.textOn) args.push("--text-off");
    if (!phase.cursorOn) args.push("--cursor-off");
    execFileSync(join(kBin, "render-cells"), [...args, join(dir, "cells"), join(dir, "picture")]);
    return new Uint8Array(readFileSync(join(dir, "picture")));
  } finally {
    removeDir(dir);
  }
}

// The cells (1-based [row, col]) whose 9 x 16 pixels differ between two RGBA pictures.
export function differingCells(a, b) {
  const cells = [];
  for (let row = 0; row < 25; ++row) {
    for (let col = 0; col < 80; ++col) {
      let same = true;
      for (let y = row * 16; same && y < row * 16 + 16; ++y) {
        const at = (y * 720 + col * 9) * 4;
        for (let k = 0; k < 36; ++k) {
          if (a[at + k] !== b[at + k]) { same = false; break; }
        }
      }
      if (!same) cells.push([row + 1, col + 1]);
    }
  }
  return cells;
}

// ---- The page's state

// Waits until the page's cells are `cells`; then its cells, cursor, blink phase and the canvas's
// pixels, all taken at one moment.
export async function waitForCells(page, cells, what, timeout = 20000) {
  try {
    await page.waitForFunction((expected) => {
      const shown = window.iskarnPage?.screen?.cells;
      if (!shown) return false;
      const blank = (code) => (code === 0 || code === 255 ? 32 : code);
      for (let i = 0; i < 4000; i += 2) {
        if (blank(shown[i]) !== expected[i] || shown[i + 1] !== expected[i + 1]) return false;
      }
      return true;
    }, { timeout, polling: 50 }, Array.from(cells));
  } catch (error) {
    const shown = await page.evaluate(() => Array.from(window.iskarnPage.screen.cells));
    throw new Error(`the page does not show ${what}:\n${textOf(shown)}\nexpected:\n${textOf(cells)}`);
  }
  return snapshot(page);
}

export async function snapshot(page) {
  const state = await page.evaluate(() => {
    const { screen } = window.iskarnPage;
    return { cells: Array.from(screen.cells), cursor: screen.cursor, phase: screen.shownPhase,
      pixels: btoaBytes(screen.pixels()) };
    function btoaBytes(bytes) {
      let s = "";
      for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode(...bytes.subarray(i, i + 8192));
      return btoa(s);
    }
  });
  state.pixels = new Uint8Array(Buffer.from(state.pixels, "base64"));
  state.cells = Uint8Array.from(state.cells);
  return state;
}

// The cells as a dump shows them: codes 0 and 255 look like the blank 32.
export function asDumped(cells) {
  return Array.from(cells, (byte, i) => (i % 2 === 0 && (byte === 0 || byte === 255) ? 32 : byte));
}

// The screen's text, row by row, for messages.
export function textOf(cells) {
  const rows = [];
  for (let row = 0; row < 25; ++row) {
    let line = "";
    for (let col = 0; col < 80; ++col) line += String.fromCodePoint(kCp437[cells[row * 160 + col * 2]]);
    rows.push(line.trimEnd());
  }
  return rows.join("\n");
}

// The stored chronicle of the page's origin.
export async function storedChronicle(page) {
  const bytes = await page.evaluate(async () => Array.from(await window.iskarnPage.disk.store.read()));
  return Uint8Array.from(bytes);
}

// Puts `bytes` as the stored chronicle (before the sitting's programs read it: reload after).
export async function storeChronicle(page, bytes) {
  await page.evaluate(async (b) => window.iskarnPage.disk.store.write(Uint8Array.from(b)), Array.from(bytes));
}

export function recordLine(name, kind, ...values) {
  // rating, turns, treasure, experience, combat, psy, iskarn, stones, helm, cause, stamina, type, seed
  const [rating, turns, treasure, experience, combat, psy, iskarn, stones, helm, cause, stamina, type, seed] = values;
  const items = [`"${name}"`, `"${kind}"`, rating, turns, treasure, experience, combat, psy, iskarn,
    stones, helm, `"${cause}"`, stamina, type, seed];
  return new TextEncoder().encode(items.join(",") + "\r\n");
}
