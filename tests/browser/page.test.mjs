// The page in headless chromium, typed at through real key events: every cell of the canvas is
// the window host's picture of the screen the native programs show for the same keys; the gold
// message blinks alone; a sitting recorded in the page replays natively to the same end; the
// chronicle survives a reload, two tabs saving at once, and an export and import; the start
// tune's notes keep the native lengths; opened as a file, the page says how to serve it. Each
// stage's keys are typed once the page shows the screen of the stage before, as a player waits
// to see what comes.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "node:test";
import * as h from "./harness.mjs";
import * as layout from "./phone_layout.mjs";
import { assertTuneAsNative } from "./tune.mjs";

const ready = await h.skipUnlessReady();
const shots = process.env.ISKARN_SCREENSHOTS;  // where to leave pictures of the page, if set

// A character who died: the chronicle's table shows it, and the game menu offers a new game.
const OLD_CHRONICLE = h.recordLine("OLDHAND", "WARRIOR", 12, 40, 100, 5, 26, 24, 0, 0, 0, "a TROLL", 0, 4, 1);

let server;
let browser;
before(async () => {
  if (ready.skip) return;
  server = await h.serveSite();
  browser = await h.launchBrowser();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// A page of its own storage (a fresh browser context) whose stored chronicle is `chronicle`.
async function freshGame(chronicle, query = "") {
  const context = await browser.createBrowserContext();
  const page = await h.openGame(browser, server.url + query, context);
  if (chronicle.length) {
    await h.storeChronicle(page, chronicle);
    await page.reload();
    await page.waitForFunction(() => window.iskarnPage?.program, { timeout: 20000, polling: 50 });
  }
  return { context, page };
}

// Types each stage's keys into the page and waits for the screen the native launcher shows after
// the same keys on `disk`; `onScreen(what, state)` sees each screen as the page drew it.
async function drive(page, disk, stages, onScreen = async () => {}, typedBefore = "") {
  let script = typedBefore;
  for (const [what, keys] of stages) {
    script += keys;
    const expected = h.nativeScreen(script, disk);
    await h.typeScript(page, keys);
    await onScreen(what, await h.waitForCells(page, expected, what));
  }
  return script;
}

function assertDrawnAsTheWindow(state, what) {
  const differing = h.differingCells(state.pixels, h.windowPicture(state.cells, state.cursor, state.phase));
  assert.deepEqual(differing.slice(0, 8), [], `${what}: ${differing.length} cells of the canvas differ from the window's picture`);
}

const TO_THE_LAND = [["the chronicle table and the game menu", "C"], ["the name field", "A"],
  ["the character types", "brand{Enter}"], ["the sound question", "4"], ["the land with the panel", "n"]];

describe("the canvas", ready, () => {
  test("every screen shows cell by cell the window's picture of the native screen", async () => {
    const disk = h.makeDisk(OLD_CHRONICLE);
    const { context, page } = await freshGame(OLD_CHRONICLE);
    try {
      const stages = [["the splash", ""], ["the menu", "{Enter}"], ["the legend", "A"],
        ["the legend a line on, by the keypad", "{Down}"], ["the menu again", "{Esc}"],
        ...TO_THE_LAND, ["a fight: a surprised HARPY", "HHHHHH"], ["the strike prompt", "A"]];
      const seen = [];
      await drive(page, disk, stages, async (what, state) => {
        assertDrawnAsTheWindow(state, what);
        // The blink clock's one timer runs only while something blinks or the cursor shows.
        const timer = await page.evaluate(() => window.iskarnPage.screen.timer_ !== null);
        const blinks = state.cells.some((byte, i) => i % 2 === 1 && byte & 0x80);
        assert.equal(timer, blinks || state.cursor.shown, `${what}: the blink timer`);
        seen.push(what);
        if (shots && /splash|^the menu$|land|chronicle/.test(what)) {
          mkdirSync(shots, { recursive: true });
          await page.screenshot({ path: join(shots, what.replace(/\W+/g, "-") + ".png") });
        }
      });
      assert.equal(seen.length, stages.length);
      assert.deepEqual(page.errors, []);
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });

  test('" GOLD! " blinks, and only its cells change between the phases', async () => {
    const disk = h.makeDisk(OLD_CHRONICLE);
    const { context, page } = await freshGame(OLD_CHRONICLE);
    try {
      // Along the path, then off it between two squares, retreating from the monsters met,
      // until the last step of this walk finds a hoard of gold.
      const steps = { U: "{Up}", D: "{Down}", r: "R" };
      const walk = [...TO_THE_LAND, ...Array(3).fill(["a step along the path", "{PgDn}"]),
        ...Array(2).fill(["a step back", "{Home}"]),
        ..."UUDUDUrDUDrUDUDUDrUDUDUDUDUDUD".split("").map((c, i) => [`step ${i + 1} off the path`, steps[c]])];
      const typed = await drive(page, disk, [["the menu", "{Enter}"], ...walk.slice(0, -1)]);
      await h.typeScript(page, walk[walk.length - 1][1]);
      const gold = " GOLD! ";
      const phases = {};
      const deadline = Date.now() + 15000;
      while (Object.keys(phases).length < 2 && Date.now() < deadline) {
        const state = await h.snapshot(page);
        const at = 23 * 160 + 13 * 2;
        const word = [...gold].every((c, k) => state.cells[at + 2 * k] === c.charCodeAt(0) && state.cells[at + 2 * k + 1] === 0x8e);
        if (word) phases[state.phase.textOn ? "on" : "off"] ??= state;
      }
      assert.deepEqual(Object.keys(phases).sort(), ["off", "on"], "the gold message in both phases");
      const { on, off } = phases;
      for (const state of [on, off]) assertDrawnAsTheWindow(state, `the gold message, ${state.phase.textOn ? "on" : "off"}`);
      const differing = h.differingCells(on.pixels, off.pixels);
      const letters = [...gold].map((c, k) => [c, [24, 14 + k]]).filter(([c]) => c !== " ").map(([, cell]) => cell);
      // The cursor may have turned between the two as well, when it shows.
      const cursorCell = on.cursor.shown ? [[on.cursor.row, on.cursor.col]] : [];
      assert.deepEqual(differing.filter(([r, c]) => !cursorCell.some(([cr, cc]) => cr === r && cc === c)), letters);
      // The blink clock's timer alone redraws: a phase turn redraws only the message's row.
      const band = await page.evaluate(async () => {
        const { screen } = window.iskarnPage;
        const paints = screen.paints;
        await new Promise((resolve) => setTimeout(resolve, 600));
        return { turns: screen.paints - paints, band: screen.lastBand };
      });
      if (band.turns > 0 && !on.cursor.shown) assert.deepEqual(band.band, { first: 368, last: 383 });
      assert.ok(typed.length > 0);
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });
});

describe("a sitting in the page", ready, () => {
  test("recorded in the page, it replays natively to the same end; its save is there after a reload", async () => {
    const disk = h.makeDisk();
    const { context, page } = await freshGame(new Uint8Array(0), "?record");
    try {
      // The legend, a new WARRIOR, the castle, leaving the land with a save, the chronicle in
      // the game menu, back to the menu, and Esc: the last program ends.
      const stages = [["the menu", "{Enter}"], ["the legend", "A"], ["the legend a page on", "{PgDn}"],
        ["the menu again", "{Esc}"], ["the name field", "C"], ["the character types", "brand{Enter}"],
        ["the sound question", "4"], ["the land", "n"], ["a step", "Q"], ["the castle", "G"],
        ["the question to save", "Y"], ["the chronicle with BRAND", "Y"], ["the menu after the game", "X"]];
      const script = await drive(page, disk, stages);
      // Esc at the menu ends the last program (status 0); its final dump is the screen left.
      const nativeEnd = h.runNative("launcher", script + "{Esc}", h.copyDisk(disk));
      assert.equal(nativeEnd.status, 0, nativeEnd.stderr);
      const last = h.dumpsOf(nativeEnd.stdout).at(-1);
      await h.typeScript(page, "{Esc}");
      await page.waitForFunction(() => window.iskarnPage.endStatus !== null, { timeout: 20000, polling: 50 });
      const ended = await page.evaluate(() => ({
        status: window.iskarnPage.endStatus,
        again: !document.getElementById("again").hidden,
        recording: Array.from(window.iskarnPage.recording.bytes),
      }));
      assert.equal(ended.status, 0);
      assert.ok(ended.again, "the page offers to start again");
      const finalState = await h.snapshot(page);
      assert.deepEqual(h.textOf(finalState.cells), h.textOf(last), "the final screen stays");
      const stored = await h.storedChronicle(page);
      assert.match(new TextDecoder().decode(stored), /^"BRAND","WARRIOR"/);

      // The recording, given as it is to the native scripted console on the chronicle it carries.
      const recording = Buffer.from(ended.recording).toString("latin1");
      const programs = [...recording.matchAll(/^\{program (\w+)\}/gm)].map((m) => m[1]);
      assert.deepEqual(programs, ["launcher", "ISKARN01", "ISKARN30", "ISKARN01"]);
      const carried = /^\{# chronicle ([A-Za-z0-9+/=]*)\}$/m.exec(recording);
      assert.ok(carried, "the recording carries the chronicle it began with");
      const replayDisk = h.makeDisk(Buffer.from(carried[1], "base64"));
      try {
        const replayed = h.runNative("launcher", recording, replayDisk);
        assert.equal(replayed.status, 0, replayed.stderr);
        const screens = h.dumpsOf(replayed.stdout);
        assert.deepEqual(h.textOf(screens[screens.length - 1]), h.textOf(finalState.cells));
        assert.deepEqual(Array.from(screens[screens.length - 1]), h.asDumped(finalState.cells));
        assert.deepEqual(new Uint8Array(readFileSync(join(replayDisk, "ISKARN90.LOG"))), stored);
      } finally {
        h.removeDir(replayDisk);
      }

      // Start again, then a reload: the saved character is in the chronicle's table.
      await page.click("#again");
      await h.waitForCells(page, h.nativeScreen("", disk), "the splash once more");
      await page.reload();
      await page.waitForFunction(() => window.iskarnPage?.program, { timeout: 20000, polling: 50 });
      const savedDisk = h.makeDisk(stored);
      try {
        await drive(page, savedDisk, [["the menu", "{Enter}"], ["the chronicle with BRAND", "C"]],
          async (what, state) => assertDrawnAsTheWindow(state, what));
        if (shots) await page.screenshot({ path: join(shots, "after-reload-the-chronicle.png") });
      } finally {
        h.removeDir(savedDisk);
      }
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });
});

describe("an ending", ready, () => {
  test("a fatal report stays with the final screen, as the native programs leave them", async () => {
    // A chronicle whose second record is cut short: the game's reader stops the game on it.
    const damaged = new Uint8Array([...OLD_CHRONICLE, ...new TextEncoder().encode('"ALDA","WIZ')]);
    const disk = h.makeDisk(damaged);
    const { context, page } = await freshGame(damaged);
    try {
      const native = h.runNative("launcher", "{Enter}C", h.copyDisk(disk));
      assert.equal(native.status, 1, native.stderr);
      await drive(page, disk, [["the menu", "{Enter}"]]);
      await h.typeScript(page, "C");
      await page.waitForFunction(() => window.iskarnPage.endStatus !== null, { timeout: 20000, polling: 50 });
      const ended = await page.evaluate(() => ({ status: window.iskarnPage.endStatus,
        report: document.getElementById("report").textContent,
        again: !document.getElementById("again").hidden }));
      assert.equal(ended.status, 1);
      assert.equal(ended.report, native.stderr, "the report is the native one");
      assert.ok(ended.again, "the page offers to start again");
      const finalState = await h.snapshot(page);
      assert.deepEqual(h.asDumped(finalState.cells), Array.from(h.dumpsOf(native.stdout).at(-1)));
      assertDrawnAsTheWindow(finalState, "the final screen");
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });
});

// Where the end of a sitting is shown: its panel and Start again, the stage, the viewport.
function endingLayout(page) {
  return page.evaluate(() => {
    const box = (id) => {
      const e = document.getElementById(id);
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, seen: e.checkVisibility() };
    };
    return { panel: box("ending"), again: box("again"), stage: box("stage"),
      words: document.getElementById("ending-words").textContent,
      viewport: { right: innerWidth, bottom: innerHeight } };
  });
}

describe("the end of a sitting", ready, () => {
  test("Esc at the title or the menu: the end shows over the picture, and Enter or a click starts again", async () => {
    const disk = h.makeDisk();
    const { context, page } = await freshGame(new Uint8Array(0));
    try {
      const title = h.nativeScreen("", disk);
      // [where the sitting ends, its keys, how the player starts again]
      const cases = [
        ["the title", "{Esc}", () => h.typeScript(page, "{Enter}")],
        ["the menu", "{Enter}{Esc}", () => page.click("#again")],
      ];
      for (const [where, keys, startAgain] of cases) {
        await h.waitForCells(page, title, `the title before ending at ${where}`);
        await drive(page, disk, [[where, keys.replace(/\{Esc\}$/, "")]]);
        await h.typeScript(page, "{Esc}");
        await page.waitForFunction(() => window.iskarnPage.endStatus !== null, { timeout: 20000, polling: 50 });
        const { panel, again, stage, words, viewport } = await endingLayout(page);
        assert.equal(words, "The game has ended.", where);
        assert.ok(panel.seen && again.seen, `${where}: the end and Start again are seen`);
        for (const [name, b] of [["the end", panel], ["Start again", again]]) {
          assert.ok(b.left >= stage.left && b.right <= stage.right && b.top >= stage.top && b.bottom <= stage.bottom &&
            b.right <= viewport.right && b.bottom <= viewport.bottom, `${where}: ${name} lies on the stage`);
        }
        await startAgain();
        await h.waitForCells(page, title, `the title after ending at ${where}`);
        assert.equal((await endingLayout(page)).panel.seen, false, `${where}: the end is gone`);
        assert.equal(await page.evaluate(() => document.activeElement.id), "screen", `${where}: the keys are the game's`);
      }
      assert.deepEqual(page.errors, []);
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });
});

describe("the controls", ready, () => {
  test("after a speed is chosen or the font licence opened, the keys are the game's", async () => {
    const disk = h.makeDisk();
    const { context, page } = await freshGame(new Uint8Array(0));
    try {
      const typed = await drive(page, disk, [["the menu", "{Enter}"], ["the legend", "A"]]);
      await page.focus("#watch-speed");
      await page.keyboard.press("ArrowDown");
      assert.equal(await page.evaluate(() => document.getElementById("watch-speed").value), "2", "the speed chosen");
      // The arrows after the choice move the legend, not the speed.
      await drive(page, disk, [["the legend a line on", "{Down}"], ["two lines on", "{Down}"]], undefined, typed);
      assert.equal(await page.evaluate(() => document.getElementById("watch-speed").value), "2", "the speed kept");

      const opened = new Promise((resolve) => context.once("targetcreated", resolve));
      await page.click("#licence");
      const licence = await (await opened).page();
      assert.match(licence.url(), /UNIFONT-LICENSE\.txt$/, "the licence in a tab of its own");
      await licence.close();
      await page.bringToFront();
      assert.equal(await page.evaluate(() => document.activeElement.id), "screen");
      await drive(page, disk, [["three lines on", "{Down}"]], undefined, typed + "{Down}{Down}");
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });

  test("Download recording is offered once something is recorded, and says what it saved", async () => {
    const downloads = mkdtempSync(join(tmpdir(), "iskarn-page-downloads-"));
    const { context, page } = await freshGame(new Uint8Array(0));
    try {
      const cdp = await page.createCDPSession();
      await cdp.send("Page.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
      const state = () => page.evaluate(() => ({ offered: !document.getElementById("download-recording").disabled,
        message: document.getElementById("message").textContent }));
      assert.equal((await state()).offered, false, "nothing recorded at the start");
      // Ticked at the title: the title cannot be recorded any more, the menu will be.
      await page.click("#record");
      assert.deepEqual(await state(), { offered: false,
        message: "Recording will begin at the menu, once you press Enter on the title." });
      await h.typeScript(page, "{Enter}");
      await page.waitForFunction(() => window.iskarnPage.program === "ISKARN01", { timeout: 20000, polling: 50 });
      assert.deepEqual(await state(), { offered: true,
        message: "Recording has begun: Download recording saves it at any moment." });
      await page.click("#download-recording");
      const file = join(downloads, "iskarn-sitting.rec");
      for (let i = 0; i < 100 && !existsSync(file); ++i) await new Promise((r) => setTimeout(r, 100));
      assert.match(readFileSync(file, "latin1"), /^\{# The ISKARN 2\.4 recording, begun [^}]*\}\n\{# chronicle \}\n\{program ISKARN01\}/);
      assert.match((await state()).message, /^The recording was downloaded as iskarn-sitting\.rec/);
    } finally {
      await context.close();
      h.removeDir(downloads);
    }
  });
});

describe("the chronicle", ready, () => {
  test("two tabs saving at once keep both records", async () => {
    const context = await browser.createBrowserContext();
    const disk = h.makeDisk();
    try {
      const heroes = ["alda", "brand"];
      const pages = await Promise.all(heroes.map(() => h.openGame(browser, server.url, context)));
      // Each at the question whether to save, its program's disk holding the empty chronicle.
      await Promise.all(heroes.map((name, i) => drive(pages[i], disk, [["the menu", "{Enter}"],
        ["the name field", "C"], ["the character types", `${name}{Enter}`], ["the sound question", "4"],
        ["the land", "n"], ["a step", "Q"], ["the castle", "G"], ["the question to save", "Y"]])));
      await Promise.all(pages.map((page) => page.keyboard.press("y")));
      // Both saves are over within seconds; a lost record never comes.
      const recordsOf = async () => new TextDecoder().decode(await h.storedChronicle(pages[0]))
        .split("\r\n").filter((line) => line.startsWith('"')).map((line) => line.split(",")[0]).sort();
      let names = [];
      for (let i = 0; i < 100 && names.length < 2; ++i) {
        await new Promise((resolve) => setTimeout(resolve, 200));
        names = await recordsOf();
      }
      await new Promise((resolve) => setTimeout(resolve, 1000));
      names = await recordsOf();
      assert.deepEqual(names, ['"ALDA"', '"BRAND"']);
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });

  test("Export then Import round-trips byte for byte; a damaged file is refused with the reader's reason", async () => {
    const downloads = mkdtempSync(join(tmpdir(), "iskarn-page-downloads-"));
    const chronicle = new Uint8Array([...OLD_CHRONICLE, ...h.recordLine("ALDA", "WIZARD", 0, 2, 0, 5, 22, 28, 0, 0, 0, " ", 100, 1, 1), 0x1a]);
    const { context, page } = await freshGame(chronicle);
    const other = await freshGame(new Uint8Array(0));
    try {
      const cdp = await page.createCDPSession();
      await cdp.send("Page.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
      await page.click("#export");
      const exported = join(downloads, "ISKARN90.LOG");
      for (let i = 0; i < 100 && !existsSync(exported); ++i) await new Promise((r) => setTimeout(r, 100));
      assert.deepEqual(new Uint8Array(readFileSync(exported)), chronicle, "the export is the chronicle as stored");

      // Into another origin's storage (another profile), where the menu then shows it.
      const input = await other.page.$("#import");
      await input.uploadFile(exported);
      await other.page.waitForFunction(() => window.iskarnPage.lastImport, { timeout: 20000, polling: 50 });
      assert.deepEqual(await other.page.evaluate(() => window.iskarnPage.lastImport.status), 0);
      assert.deepEqual(await h.storedChronicle(other.page), chronicle);

      // A record cut short: refused, with what the native programs report for it.
      const damaged = join(downloads, "damaged.log");
      writeFileSync(damaged, chronicle.slice(0, OLD_CHRONICLE.length + 20));
      const damagedDisk = h.makeDisk(readFileSync(damaged));
      const native = h.runNative("launcher", "{Enter}C", damagedDisk);
      h.removeDir(damagedDisk);
      assert.equal(native.status, 1);
      await other.page.evaluate(() => { window.iskarnPage.lastImport = null; });
      await input.uploadFile(damaged);
      await other.page.waitForFunction(() => window.iskarnPage.lastImport, { timeout: 20000, polling: 50 });
      const refused = await other.page.evaluate(() => ({ ...window.iskarnPage.lastImport,
        message: document.getElementById("message").textContent }));
      assert.equal(refused.status, 1);
      assert.ok(refused.reason.length > 0 && native.stderr.includes(refused.reason.trim()),
        `the page's reason ${JSON.stringify(refused.reason)} is the native report ${JSON.stringify(native.stderr)}`);
      assert.match(refused.message, /not imported/);
      assert.deepEqual(await h.storedChronicle(other.page), chronicle, "the chronicle is kept");
    } finally {
      await context.close();
      await other.context.close();
      h.removeDir(downloads);
    }
  });
});

// The keys from the title to the question whether to save BRAND (the chronicle empty).
const TO_THE_SAVE = [["the menu", "{Enter}"], ["the name field", "C"], ["the character types", "brand{Enter}"],
  ["the sound question", "4"], ["the land", "n"], ["a step", "Q"], ["the castle", "G"],
  ["the question to save", "Y"]];
const namesIn = (bytes) => new TextDecoder().decode(bytes).split("\r\n")
  .filter((line) => line.startsWith('"')).map((line) => line.split(",")[0]);

// Resolves with what `probe` returns once it is truthy; fails after `ms` (a hang is a failure
// within seconds, not the test's timeout).
async function within(page, ms, what, probe, arg) {
  await page.waitForFunction(probe, { timeout: ms, polling: 50 }, arg).catch(() => {
    throw new Error(`${what}: not within ${ms} ms`);
  });
}
const storedNames = (page) => page.evaluate(async () => new TextDecoder()
  .decode(await window.iskarnPage.disk.store.read()));

describe("the save, whatever the browser does", ready, () => {
  test("site data cleared at the save question or at the title: the save is stored, the game goes on", async () => {
    const context = await browser.createBrowserContext();
    const disk = h.makeDisk();
    try {
      const page = await h.openGame(browser, server.url, context);
      const cdp = await page.createCDPSession();
      const clear = () => cdp.send("Storage.clearDataForOrigin",
        { origin: new URL(server.url).origin, storageTypes: "indexeddb" });
      await drive(page, disk, TO_THE_SAVE);
      await clear();
      await page.keyboard.press("y");
      await within(page, 5000, "the save stored after the clear", async () => new TextDecoder()
        .decode(await window.iskarnPage.disk.store.read()).startsWith('"BRAND"'));
      // A clear at the title: Enter still brings the menu, read from the storage opened again.
      await page.click("#again").catch(() => {});
      await page.reload();
      await page.waitForFunction(() => window.iskarnPage?.program, { timeout: 20000, polling: 50 });
      await clear();
      const saved = h.makeDisk(new Uint8Array(0));
      try {
        await drive(page, saved, [["the menu", "{Enter}"]]);
      } finally {
        h.removeDir(saved);
      }
      assert.deepEqual(page.errors, []);
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });

  test("on an address that is not secure (no Web Locks) a save and an import are kept, and the bar says why", async () => {
    const insecure = await h.launchBrowser(["--host-resolver-rules=MAP iskarn.test 127.0.0.1"]);
    const disk = h.makeDisk();
    try {
      const url = server.url.replace("127.0.0.1", "iskarn.test");
      const page = await h.openGame(insecure, url);
      const bar = await page.evaluate(() => ({ locks: "locks" in navigator,
        message: document.getElementById("message").textContent }));
      assert.equal(bar.locks, false, "this browser gives Web Locks to an insecure page: the test shows nothing");
      // The page plays under the strict policy its server sends (no service worker answers here).
      const headers = await page.evaluate(async () => Object.fromEntries((await fetch("index.html")).headers));
      assert.equal(headers["content-security-policy"], "script-src 'self' 'wasm-unsafe-eval'");
      assert.equal(headers["x-content-type-options"], "nosniff");
      assert.match(bar.message, /not on a secure address/);
      await drive(page, disk, TO_THE_SAVE);
      await page.keyboard.press("y");
      await within(page, 5000, "the save without Web Locks", async () => new TextDecoder()
        .decode(await window.iskarnPage.disk.store.read()).startsWith('"BRAND"'));
      await page.evaluate(async (bytes) => window.iskarnPage.disk.replaceChronicle(Uint8Array.from(bytes)),
        Array.from(OLD_CHRONICLE));
      assert.deepEqual(namesIn(await h.storedChronicle(page)), ['"OLDHAND"']);
      assert.deepEqual(page.errors, []);
    } finally {
      await insecure.close();
      h.removeDir(disk);
    }
  });

  test("a save waiting for another tab says so, the break key ends it untouched, a stopped one never takes the lock", async () => {
    const context = await browser.createBrowserContext();
    const disk = h.makeDisk();
    try {
      // Another tab of the site holds the chronicle's lock.
      const holder = await h.openGame(browser, server.url, context);
      await holder.evaluate(() => new Promise((held) => {
        navigator.locks.request("iskarn-chronicle", () => new Promise((release) => {
          window.releaseLock = release;
          held();
        }));
      }));
      const page = await h.openGame(browser, server.url, context);
      await drive(page, disk, TO_THE_SAVE);
      await page.keyboard.press("y");
      const waitingNotice = async () => h.textOf((await h.snapshot(page)).cells)
        .includes("Waiting for another game to finish with the chronicle");
      for (let i = 0; i < 100 && !(await waitingNotice()); ++i) await new Promise((r) => setTimeout(r, 100));
      assert.ok(await waitingNotice(), "the notice of the wait is on the screen");
      await h.typeScript(page, "{Break}");
      await within(page, 2000, "the break key ending the wait", () => window.iskarnPage.endStatus !== null);
      assert.equal((await h.storedChronicle(page)).length, 0, "nothing was written");

      // Again to the save; this time the sitting is stopped while it waits.
      await page.click("#again");
      await drive(page, disk, TO_THE_SAVE);
      await page.keyboard.press("y");
      await new Promise((r) => setTimeout(r, 500));
      assert.ok(await page.evaluate(() => window.iskarnPage.runner.stop()), "the sitting stops");
      await holder.evaluate(() => window.releaseLock());
      // The lock is free for every tab: it was never handed to the ended program.
      await within(holder, 3000, "the lock let go", async () => {
        const { held, pending } = await navigator.locks.query();
        return held.length === 0 && pending.length === 0;
      });
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });
});

// Downloads the page's chronicle with Export, into a folder of its own.
async function exported(page, downloads) {
  const dir = mkdtempSync(join(downloads, "export-"));
  const cdp = await page.createCDPSession();
  await cdp.send("Page.setDownloadBehavior", { behavior: "allow", downloadPath: dir });
  await page.click("#export");
  const file = join(dir, "ISKARN90.LOG");
  for (let i = 0; i < 100 && !existsSync(file); ++i) await new Promise((r) => setTimeout(r, 100));
  return new Uint8Array(readFileSync(file));
}

// Imports a file made in the page (`text` as bytes, then `zeros` zero bytes): what the page says.
async function importMade(page, name, { text = "", zeros = 0 }) {
  await page.evaluate((name, text, zeros) => {
    window.iskarnPage.lastImport = null;
    const file = new File([Uint8Array.from(text, (c) => c.charCodeAt(0)), new Uint8Array(zeros)], name);
    const picked = new DataTransfer();
    picked.items.add(file);
    const input = document.getElementById("import");
    input.files = picked.files;
    input.dispatchEvent(new Event("change"));
  }, name, text, zeros);
  await page.waitForFunction(() => window.iskarnPage.lastImport, { timeout: 10000, polling: 50 });
  return page.evaluate(() => ({ ...window.iskarnPage.lastImport,
    message: document.getElementById("message").textContent,
    undo: !document.getElementById("undo-import").hidden }));
}

describe("a first visit that goes wrong", ready, () => {
  test("a module the server will not give leaves a reason in the bar, not a blank page", async () => {
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.setRequestInterception(true);
      page.on("request", (request) => {
        if (request.url().endsWith("/watching.js")) request.respond({ status: 500, body: "down" });
        else request.continue();
      });
      await page.goto(server.url);
      await page.waitForFunction(() => window.iskarnPage?.failed, { timeout: 20000, polling: 50 });
      const message = await page.evaluate(() => document.getElementById("message").textContent);
      assert.match(message, /^The game cannot start: a file of the page could not be loaded/);
    } finally {
      await context.close();
    }
  });

  test("opened as a file, the page says in its bar, whole, how to serve it", async () => {
    const page = await browser.newPage();
    try {
      await page.setViewport({ width: 1024, height: 800 });
      await page.goto(pathToFileURL(join(h.kSite, "index.html")).href);
      await page.waitForFunction(() => window.iskarnPage?.failed, { timeout: 20000, polling: 50 });
      const bar = await page.evaluate(() => {
        const message = document.getElementById("message");
        return { text: message.textContent, cut: message.scrollWidth > message.clientWidth,
          controls: [...document.querySelectorAll("#bar button, #bar label")].filter((e) => e.offsetParent).length };
      });
      assert.deepEqual(bar, { text: "This page must be served, not opened as a file: run make play-web " +
        "and open http://127.0.0.1:8080/", cut: false, controls: 0 });
    } finally {
      await page.close();
    }
  });
});

describe("importing a chronicle", ready, () => {
  test("a file the game could not have written is refused by its name; a replacement is asked about and undone", async () => {
    const latin1 = (bytes) => Buffer.from(bytes).toString("latin1");
    const record = latin1(OLD_CHRONICLE);
    const alda = latin1(h.recordLine("ALDA", "WIZARD", 0, 2, 0, 5, 22, 28, 0, 0, 0, " ", 100, 1, 1));
    const chronicle = new Uint8Array([...OLD_CHRONICLE, ...Buffer.from(alda, "latin1"), 0x1a]);
    const withItem = (item, value) => record.split(",").with(item - 1, value).join(",") + "\x1a";
    const downloads = mkdtempSync(join(tmpdir(), "iskarn-page-downloads-"));
    const { context, page } = await freshGame(chronicle);
    let answer = false;
    let question = null;
    page.on("dialog", async (dialog) => {
      question = dialog.message();
      await (answer ? dialog.accept() : dialog.dismiss());
    });
    try {
      const before = await exported(page, downloads);
      assert.deepEqual(before, chronicle);
      // [file name, what it holds, why it is refused]
      const refused = [
        ["cut.log", { text: record }, /cut short \(a chronicle ends with \^Z/],
        ["cut-inside.log", { text: record.slice(0, 30) }, /cut short inside record 1, before its item 6/],
        ["eof.log", { text: "\x1a" }, /holds no record/],
        ["commas.log", { text: ",,,,,,,,,,,,,,\r\n\x1a" }, /cannot read it|not a record of fifteen items/],
        ["ten.log", { text: record.repeat(10) + "\x1a" }, /holds 10 records, and a chronicle at most 9/],
        ["padded.log", { text: record.repeat(10), zeros: 9.5 * 2 ** 20 }, /is 996\d{4} bytes, and a chronicle of nine records is at most 865/],
        ["bell.log", { text: withItem(1, '"OLD\x07HAND"') }, /name of record 1 holds a control character/],
        ["long.log", { text: withItem(1, `"${"N".repeat(240)}"`) }, /name of record 1 has 240 characters, not 1 to 14/],
        ["fifteen.log", { text: withItem(1, `"${"N".repeat(15)}"`) }, /has 15 characters/],
        ["overflow.log", { text: withItem(4, "40000") }, /turn count of record 1 is "40000", not a whole number from 0 to 32767/],
        ["negative.log", { text: withItem(6, "-5") }, /experience of record 1 is "-5"/],
        ["rich.log", { text: withItem(5, "3.4E+38") }, /treasure of record 1 is "3.4E\+38"/],
        ["type.log", { text: withItem(14, "1") }, /character type of record 1, WARRIOR, is not the one its key 1 names/],
        ["huge.log", { zeros: 130 * 2 ** 20 }, /is 136314880 bytes/],
      ];
      for (const [name, made, why] of refused) {
        const said = await importMade(page, name, made);
        assert.equal(said.status, 1, name);
        assert.match(said.message, new RegExp(`^The chronicle was not imported from ${name.replace(".", "\\.")}: `), name);
        assert.match(said.message, why, name);
        assert.doesNotMatch(said.message, /A:ISKARN90\.LOG/, name);
        assert.deepEqual(await h.storedChronicle(page), chronicle, `${name}: the chronicle is kept`);
      }
      assert.equal(question, null, "a refused file is asked about never");
      assert.deepEqual(await exported(page, downloads), before, "the export after the refusals");

      // [file name, what it holds, the question, the answer]
      const asked = [
        ["fresh.log", {}, /^Replace the chronicle's 2 records with an empty chronicle/, false],
        ["fresh.log", {}, /^Replace the chronicle's 2 records with an empty chronicle/, true],
        ["alda.log", { text: alda + "\x1a" }, /^Replace the chronicle's 2 records with the 1 record of alda\.log\?/, true],
      ];
      for (const [name, made, wording, yes] of asked) {
        answer = yes;
        question = null;
        const said = await importMade(page, name, made);
        assert.match(question ?? "", wording, name);
        assert.equal(said.status, yes ? 0 : 1, name);
        assert.equal(said.undo, yes, `${name}: Undo is offered after a replacement only`);
        const replacement = Uint8Array.from(made.text ?? "", (c) => c.charCodeAt(0));
        assert.deepEqual(await h.storedChronicle(page), yes ? replacement : chronicle, name);
        if (!yes) continue;
        await page.click("#undo-import");
        await page.waitForFunction(() => document.getElementById("undo-import").hidden, { timeout: 10000 });
        assert.deepEqual(await h.storedChronicle(page), chronicle, `${name}: Undo brings the chronicle back`);
      }
      assert.deepEqual(await exported(page, downloads), before, "the export after the undone imports");

      // A game saved after an import: Undo asks first, and declined it keeps the saved record.
      answer = true;
      await importMade(page, "alda.log", { text: alda + "\x1a" });
      const saved = new Uint8Array([...Buffer.from(alda, "latin1"), ...OLD_CHRONICLE, 0x1a]);
      await h.storeChronicle(page, saved);
      answer = false;
      question = null;
      await page.click("#undo-import");
      await page.waitForFunction(() => /kept as it is/.test(document.getElementById("message").textContent),
        { timeout: 10000, polling: 50 });
      assert.match(question ?? "", /A game has been saved since the import/);
      assert.deepEqual(await h.storedChronicle(page), saved, "the record saved since the import stays");
    } finally {
      await context.close();
      h.removeDir(downloads);
    }
  });

  test("an import is refused while the game is recorded: the recording would not replay", async () => {
    const { context, page } = await freshGame(OLD_CHRONICLE, "?record");
    try {
      const alda = Buffer.from(h.recordLine("ALDA", "WIZARD", 0, 2, 0, 5, 22, 28, 0, 0, 0, " ", 100, 1, 1)).toString("latin1");
      const said = await importMade(page, "alda.log", { text: alda + "\x1a" });
      assert.equal(said.status, 1);
      assert.match(said.message, /being recorded/);
      assert.deepEqual(await h.storedChronicle(page), OLD_CHRONICLE);
    } finally {
      await context.close();
    }
  });
});

describe("the sound", ready, () => {
  test("the start tune's notes keep the native sound file's boundaries within one unit", async () => {
    const disk = h.makeDisk();
    const { context, page } = await freshGame(new Uint8Array(0));
    try {
      await drive(page, disk, [["the menu", "{Enter}"], ["the name field", "C"],
        ["the character types", "brand{Enter}"], ["the sound question", "4"]]);
      await h.typeScript(page, "y");
      // The tune lasts about 13 seconds; the land's prompt comes after it.
      await h.waitForCells(page, h.nativeScreen("{Enter}Cbrand{Enter}4y", disk), "the land after the tune", 40000);
      const notes = await page.evaluate(() => window.iskarnPage.speaker.schedule);
      assert.ok(notes.length > 20, `the page scheduled ${notes.length} notes`);

      assertTuneAsNative(notes, disk);
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });
});

// A phone: standing and lying, a touch screen at twice the pixels.
const kStanding = { width: 390, height: 844 };
const kLying = { width: 844, height: 390 };

// A page of its own storage on a phone's touch screen of `size`, its stored chronicle `chronicle`.
async function phoneGame(size, chronicle = new Uint8Array(0)) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.emulate({ viewport: { ...size, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
    userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Mobile" });
  await page.goto(server.url);
  await page.waitForFunction(() => window.iskarnPage?.program, { timeout: 20000, polling: 50 });
  if (chronicle.length) {
    await h.storeChronicle(page, chronicle);
    await page.reload();
    await page.waitForFunction(() => window.iskarnPage?.program, { timeout: 20000, polling: 50 });
  }
  return { context, page };
}

// A tap at the middle of the control of { id } or of the touch bar's key that gives { key }, as
// a finger taps.
async function tapOn(page, which) {
  const at = await page.evaluate(({ id, key }) => {
    const target = id ? document.getElementById(id)
      : [...document.querySelectorAll("#touch-keys button")].find((b) => b.dataset.key === key);
    const r = target.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, which);
  await page.touchscreen.tap(at.x, at.y);
}

// The key texts the touch bar offers, the keyboard key's marking, and whether each key lies
// inside the viewport.
const offeredKeys = (page) => page.evaluate(() => {
  const buttons = [...document.querySelectorAll("#touch-keys button")];
  return { keys: buttons.filter((b) => {
    const r = b.getBoundingClientRect();
    return r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
  }).map((b) => b.dataset.key), typingAsked: document.querySelector("[data-typing]").classList.contains("asked") };
});

describe("on a phone", ready, () => {
  test("every control of the bar and the whole of a long message are on the screen, standing and lying; Esc lies apart from the compass; standing, the picture takes the height left", async () => {
    const record = Buffer.from(OLD_CHRONICLE).toString("latin1");
    for (const [what, size] of [["standing", kStanding], ["lying", kLying]]) {
      const { context, page } = await phoneGame(size);
      try {
        const said = await importMade(page, "a-chronicle-from-another-phone.log", { text: record.slice(0, 30) });
        assert.match(said.message, /^The chronicle was not imported from .*cut short/, what);
        await page.evaluate(layout.showEveryControl);
        const folded = await page.evaluate(layout.barLayout);
        assert.equal(folded.message.text, said.message);
        layout.assertBarReachable(folded, `${what}, folded`);
        await tapOn(page, { id: "bar-menu" });
        const open = await page.evaluate(layout.barLayout);
        const names = open.controls.filter((control) => control.shown).map((control) => control.name);
        for (const id of ["Record", "download-recording", "export", "Import chronicle", "undo-import",
          "Watch recording", "watch-speed", "install", "licence", "bar-menu"]) {
          assert.ok(names.includes(id), `${what}: ${id} is not shown with the menu open (${names})`);
        }
        layout.assertBarReachable(open, `${what}, the menu open`);
        // A control used folds the bar again.
        await tapOn(page, { id: "export" });
        assert.equal(await page.evaluate(() => document.getElementById("bar").classList.contains("open")), false);
        layout.assertEscApart(await page.evaluate(layout.escAndCompass), what);
        if (what === "standing") layout.assertPictureFillsStanding(open, what);
        if (shots) await page.screenshot({ path: join(shots, `phone-${what}.png`) });
      } finally {
        await context.close();
      }
    }
  });

  test("with six games in the chronicle the touch keys answer \"Which game (1-9) ?\" with 6; the name field marks the keyboard key", async () => {
    const heroes = ["ALDA", "BRAND", "CARA", "DORN", "EDDA", "FINN"];
    const chronicle = new Uint8Array([...heroes.flatMap((name) =>
      [...h.recordLine(name, "WIZARD", 0, 2, 10, 5, 22, 28, 0, 0, 0, " ", 100, 1, 1)]), 0x1a]);
    const disk = h.makeDisk(chronicle);
    const { context, page } = await phoneGame(kStanding, chronicle);
    try {
      let script = "";
      for (const [what, key, keys] of [["the menu", "\r", "{Enter}"], ["the game menu", "C", "C"],
        ["the game question", "B", "B"]]) {
        await tapOn(page, { key });
        script += keys;
        await h.waitForCells(page, h.nativeScreen(script, disk), what);
      }
      const asked = await offeredKeys(page);
      for (const digit of "123456789") assert.ok(asked.keys.includes(digit), `the game question: ${digit} is not offered`);
      await tapOn(page, { key: "6" });
      script += "6";
      await h.waitForCells(page, h.nativeScreen(script, disk), "FINN's sound question");
      assert.ok(!(await offeredKeys(page)).keys.includes("6"), "6 is still offered at the sound question");

      // Back to the game menu, and a new character's name field.
      for (const [what, key, keys] of [["the land", "N", "N"], ["the menu again", "\x1b", "{Esc}"],
        ["the game menu again", "C", "C"], ["the name field", "A", "A"]]) {
        await tapOn(page, { key });
        script += keys;
        await h.waitForCells(page, h.nativeScreen(script, disk), what);
      }
      assert.equal((await offeredKeys(page)).typingAsked, true, "the name field: the keyboard key is not marked");
      await h.typeScript(page, "brand{Enter}");
      await h.waitForCells(page, h.nativeScreen(`${script}brand{Enter}`, disk), "the character types");
      assert.equal((await offeredKeys(page)).typingAsked, false, "the character types: the keyboard key is still marked");
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });
});

