// The page's main paths in every engine players use: Chromium, Firefox and WebKit (tests/browser/
// engines.mjs drives each). One table of checks, run in order in one tab of each engine on a
// fresh profile: the title screen drawn as the window draws the native one; keys typed reach
// the game; a save survives a reload; Export gives the stored chronicle's bytes; the end of a
// sitting is started again by Enter and by a click; on a phone's screen the bar's controls and
// messages are all on the screen and the touch keys answer 1-9.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import * as h from "./harness.mjs";
import * as layout from "./phone_layout.mjs";

const shots = process.env.ISKARN_SCREENSHOTS;  // where to leave pictures of the page, if set
import { engineMissing, kEngines, launchEngine } from "./engines.mjs";

// Why each engine cannot run here (the site and the native tools first, then its own needs). With
// ISKARN_REQUIRE_WEB set every engine must run: the file fails before any check.
const common = await h.missingReason({ chromium: false });
const missing = {};
for (const engine of kEngines) {
  const reason = [common, await engineMissing(engine)].filter(Boolean).join("; ");
  if (reason) missing[engine] = reason;
}
if (Object.keys(missing).length && process.env.ISKARN_REQUIRE_WEB) {
  throw new Error(`the engines' checks must run: ${Object.entries(missing).map(([e, r]) => `${e}: ${r}`).join("; ")}`);
}

function assertDrawnAsTheWindow(state, what) {
  const differing = h.differingCells(state.pixels, h.windowPicture(state.cells, state.cursor, state.phase));
  assert.deepEqual(differing.slice(0, 8), [], `${what}: ${differing.length} cells of the canvas differ from the window's picture`);
}

// Types each stage's keys and waits for the screen the native launcher shows after the same
// keys on `disk`, each drawn as the window draws it.
async function drive(tab, disk, stages) {
  let script = "";
  for (const [what, keys] of stages) {
    script += keys;
    const expected = h.nativeScreen(script, disk);
    await tab.type(keys);
    assertDrawnAsTheWindow(await h.waitForCells(tab, expected, `${what} (${tab.engine})`), what);
  }
}

// The keys from the title to the question whether to save BRAND (the chronicle empty).
const TO_THE_SAVE = [["the menu", "{Enter}"], ["the name field", "C"], ["the character types", "brand{Enter}"],
  ["the sound question", "4"], ["the land", "n"], ["a step", "Q"], ["the castle", "G"],
  ["the question to save", "Y"]];

// Each check starts from the title of a freshly loaded page and leaves the chronicle to the next.
const CHECKS = [
  ["the page starts on the title screen, drawn as the window draws the native one", async (tab, server) => {
    await tab.open(server.url);
    const disk = h.makeDisk();
    try {
      await drive(tab, disk, [["the title", ""]]);
    } finally {
      h.removeDir(disk);
    }
  }],
  ["keys typed reach the game: the menu, a new character's name field and its letters", async (tab) => {
    const disk = h.makeDisk();
    try {
      await drive(tab, disk, [["the menu", "{Enter}"], ["the name field", "C"], ["the name typed", "brand"]]);
    } finally {
      h.removeDir(disk);
    }
  }],
  ["a save is in the chronicle after a reload, and the game reads it there", async (tab) => {
    await tab.reload();
    const disk = h.makeDisk();
    try {
      await drive(tab, disk, TO_THE_SAVE);
      // Nothing is asked of the browser's storage before the player has saved (Firefox would
      // put the question of persistent storage to a player who has done nothing yet).
      assert.equal(await tab.evaluate(() => window.iskarnPage.persisted), null, "persistent storage asked for before a save");
      await tab.type("y");
      await tab.waitForFunction(async () => new TextDecoder()
        .decode(await window.iskarnPage.disk.store.read()).startsWith('"BRAND"'), { timeout: 20000, polling: 50 });
      await tab.waitForFunction(() => window.iskarnPage.persisted !== null, { timeout: 20000, polling: 50 });
    } finally {
      h.removeDir(disk);
    }
    const saved = await h.storedChronicle(tab);
    await tab.reload();
    assert.deepEqual(await h.storedChronicle(tab), saved, "the stored chronicle after the reload");
    const savedDisk = h.makeDisk(saved);
    try {
      await drive(tab, savedDisk, [["the menu", "{Enter}"], ["the chronicle with BRAND", "C"]]);
    } finally {
      h.removeDir(savedDisk);
    }
  }],
  ["Export gives the stored chronicle's bytes", async (tab) => {
    const stored = await h.storedChronicle(tab);
    assert.match(new TextDecoder().decode(stored), /^"BRAND"/, "the chronicle the save left");
    assert.deepEqual(await tab.exported(), stored);
  }],
  ["Esc at the title ends the sitting, its end shown on the stage; Enter and a click on Start again start again", async (tab) => {
    await tab.reload();
    const disk = h.makeDisk();
    try {
      await drive(tab, disk, [["the title", ""]]);
      for (const startAgain of [() => tab.type("{Enter}"), () => tab.click("#again")]) {
        await tab.type("{Esc}");
        await tab.waitForFunction(() => window.iskarnPage.endStatus !== null, { timeout: 20000, polling: 50 });
        const ending = await tab.evaluate(() => {
          const r = document.getElementById("again").getBoundingClientRect();
          const stage = document.getElementById("stage").getBoundingClientRect();
          return { words: document.getElementById("ending-words").textContent,
            onStage: r.width > 0 && r.left >= stage.left && r.right <= stage.right && r.top >= stage.top &&
              r.bottom <= stage.bottom };
        });
        assert.deepEqual(ending, { words: "The game has ended.", onStage: true });
        await startAgain();
        await drive(tab, disk, [["the title again", ""]]);
      }
    } finally {
      h.removeDir(disk);
    }
  }],
];

// A phone standing, its bar of touch keys asked for by the address (Firefox and WebKit give no
// touch input to drive: their taps are mouse clicks, which a key takes as a finger's press).
const kStanding = { width: 390, height: 844 };
const touchKey = (name) => `#touch-keys button[aria-label="${name}"]`;

// Imports a file made in the page from `text`, and waits for the page's message.
async function importMade(tab, name, text) {
  await tab.evaluate((name, text) => {
    window.iskarnPage.lastImport = null;
    const picked = new DataTransfer();
    picked.items.add(new File([Uint8Array.from(text, (c) => c.charCodeAt(0))], name));
    const input = document.getElementById("import");
    input.files = picked.files;
    input.dispatchEvent(new Event("change"));
  }, name, text);
  await tab.waitForFunction(() => window.iskarnPage.lastImport, { timeout: 20000, polling: 50 });
}

const PHONE_CHECKS = [
  ["on a phone standing: every control of the bar and a long message whole on the screen, Esc apart from the compass, the picture taking the height left", async (tab, server) => {
    await tab.resize(kStanding);
    await tab.open(`${server.url}?touch=1`);
    // WebKit's MiniBrowser keeps its window at least 447 px wide: a phone's width still.
    const size = await tab.evaluate(() => ({ width: innerWidth, height: innerHeight }));
    assert.ok(size.width >= kStanding.width && size.width <= 450 && size.height === kStanding.height,
      `the page is ${size.width} x ${size.height}`);
    const record = '"OLDHAND","WARRIOR",12,40,100,5,26,24,0,0,0,"a TROLL",0,4,1\r\n';
    await importMade(tab, "a-chronicle-from-another-phone.log", record.slice(0, 30));
    await tab.evaluate(layout.showEveryControl);
    const folded = await tab.evaluate(layout.barLayout);
    assert.match(folded.message.text, /^The chronicle was not imported from .*cut short/);
    layout.assertBarReachable(folded, "folded");
    await tab.click("#bar-menu");
    const open = await tab.evaluate(layout.barLayout);
    assert.ok(open.controls.filter((control) => control.shown).length >= 11, "the controls with the menu open");
    layout.assertBarReachable(open, "the menu open");
    if (shots) await tab.screenshot(join(shots, `phone-standing-${tab.engine}.png`));
    layout.assertEscApart(await tab.evaluate(layout.escAndCompass), "standing");
    layout.assertPictureFillsStanding(open, "standing");
    await tab.click("#bar-menu");
  }],
  ["on a phone, with six games in the chronicle, the touch keys answer the game question with 6", async (tab) => {
    const heroes = ["ALDA", "BRAND", "CARA", "DORN", "EDDA", "FINN"];
    const chronicle = new Uint8Array([...heroes.flatMap((name) =>
      [...h.recordLine(name, "WIZARD", 0, 2, 10, 5, 22, 28, 0, 0, 0, " ", 100, 1, 1)]), 0x1a]);
    await h.storeChronicle(tab, chronicle);
    await tab.reload();
    const disk = h.makeDisk(chronicle);
    try {
      let script = "";
      for (const [what, name, keys] of [["the menu", "Enter", "{Enter}"], ["the game menu", "C", "C"],
        ["the game question", "B", "B"], ["FINN's sound question", "6", "6"]]) {
        await tab.click(touchKey(name));
        script += keys;
        assertDrawnAsTheWindow(await h.waitForCells(tab, h.nativeScreen(script, disk), `${what} (${tab.engine})`), what);
      }
    } finally {
      h.removeDir(disk);
    }
  }],
];

let server;
before(async () => { if (!common) server = await h.serveSite(); });
after(() => server?.close());

for (const engine of kEngines) {
  describe(engine, missing[engine] ? { skip: missing[engine] } : {}, () => {
    let tab;
    before(async () => { tab = await launchEngine(engine); });
    after(async () => { await tab?.close(); });
    for (const [what, check] of [...CHECKS, ...PHONE_CHECKS]) test(what, () => check(tab, server));
    // WebKit's driver gives no console: its page's own failure at start is all the checks see.
    test("no error in the page", engine === "webkit" ? { skip: "WebKitWebDriver gives no console" } : {},
      () => assert.deepEqual(tab.errors, []));
  });
}
