// The page's main paths in every engine players use: Chromium, Firefox and WebKit (tests/browser/
// engines.mjs drives each). One table of checks, run in order in one tab of each engine on a
// fresh profile: the title screen drawn as the window draws the native one; a first visit
// downloads each large file once; a sound right after the first key is not lost while the audio
// starts; keys typed reach the game; the start tune keeps the native notes' lengths and the audio
// is suspended once silent; a step puts only the cells it changed on the canvas; a save survives
// a reload; Export gives the stored chronicle's bytes; the end of a sitting is started again by
// Enter and by a click; the picture is shown again after the layout changes; on a phone's screen
// the bar's controls and messages are all on the screen and the touch keys answer 1-9.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import * as h from "./harness.mjs";
import * as layout from "./phone_layout.mjs";

const shots = process.env.ISKARN_SCREENSHOTS;  // where to leave pictures of the page, if set
import { engineMissing, kEngines, launchEngine } from "./engines.mjs";
import { startAudioServer } from "./audio_server.mjs";
import { decodePng } from "./png.mjs";
import { assertTuneAsNative } from "./tune.mjs";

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
// keys (after `typedBefore`) on `disk`, each drawn as the window draws it.
async function drive(tab, disk, stages, typedBefore = "") {
  let script = typedBefore;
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

// The share of lit (not black) pixels in the canvas as the screenshot `png` shows it, and in the
// canvas's own pixels.
async function litShares(tab, png) {
  const { box, own } = await tab.evaluate(() => {
    const { left, top, right, bottom } = document.getElementById("screen").getBoundingClientRect();
    const scale = devicePixelRatio;
    const pixels = window.iskarnPage.screen.pixels();
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i] | pixels[i + 1] | pixels[i + 2]) lit += 1;
    return { box: [left, top, right, bottom].map((v) => Math.round(v * scale)), own: lit / (pixels.length / 4) };
  });
  const { width, rgba } = decodePng(png);
  const [left, top, right, bottom] = box;
  let lit = 0;
  for (let y = top + 1; y < bottom - 1; ++y) {
    for (let x = left + 1; x < right - 1; ++x) {
      const at = (y * width + x) * 4;
      if (rgba[at] | rgba[at + 1] | rgba[at + 2]) lit += 1;
    }
  }
  return { shown: lit / ((right - left - 2) * (bottom - top - 2)), own };
}

// The large files every visit needs.
const kLargeFiles = ["/iskarn.wasm", "/picture.wasm", "/glyphs.bin", "/IS01.TXT", "/IS02.TXT"];
const kFrame = 720 * 400;

// Each check starts from the title of a freshly loaded page and leaves the chronicle to the next.
// `t` is the check's test; `noAudio` why this engine's audio context cannot run here (Firefox's
// runs only with an audio server), or null: the checks of the sound then skip once their keys
// are typed, so that the next check finds the screen it starts from.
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
  // Its service worker keeps a copy for offline play, which it may fetch again (WebKit's, whose
  // automated sessions keep no HTTP cache): the page's own downloads are those counted.
  ["a first visit downloads each of the programs, the glyphs and the texts once", async (tab, server) => {
    const byPage = server.answers.filter((a) => a.status === 200 && !/service-worker\.js$/.test(a.referrer ?? ""));
    const counts = Object.fromEntries(kLargeFiles.map((file) => [file, byPage.filter((a) => a.path === file).length]));
    assert.deepEqual(counts, Object.fromEntries(kLargeFiles.map((file) => [file, 1])));
  }],
  // Firefox's context takes a while to run after the key that makes it: what sounds meanwhile
  // waits for it. The page is loaded afresh after, for the title the next check starts from.
  ["a sound right after the first key waits for the audio to run and is laid out then", async (tab, server, { t, noAudio }) => {
    if (noAudio) return t.skip(noAudio);
    await tab.reload();
    // The menu shown, the launcher's hand-over (whose end silences the sound) is over.
    const disk = h.makeDisk();
    try {
      await drive(tab, disk, [["the menu", "{Enter}"]]);
    } finally {
      h.removeDir(disk);
    }
    const stateAtPlay = await tab.evaluate(() => {
      const { speaker } = window.iskarnPage;
      speaker.play([{ hz: 1234, samples: 4410 }]);
      return speaker.context.state;
    });
    try {
      await tab.waitForFunction(() => window.iskarnPage.speaker.schedule.some((note) => note.hz === 1234),
        { timeout: 10000, polling: 50 });
    } catch {
      assert.fail(`the sound played while the context was ${stateAtPlay} was never laid out`);
    }
    const note = await tab.evaluate(() => window.iskarnPage.speaker.schedule.find((n) => n.hz === 1234));
    assert.ok(Math.abs((note.end - note.start) * 44100 - 4410) < 1e-6, "the note keeps its length");
    await tab.reload();
  }],
  ["keys typed reach the game: the menu, a new character's name field and its letters", async (tab) => {
    const disk = h.makeDisk();
    try {
      await drive(tab, disk, [["the menu", "{Enter}"], ["the name field", "C"], ["the name typed", "brand"]]);
    } finally {
      h.removeDir(disk);
    }
  }],
  ["the start tune keeps the native notes' lengths, and the audio is suspended once silent", async (tab, server, { t, noAudio }) => {
    const disk = h.makeDisk();
    try {
      const before = "{Enter}Cbrand";
      await drive(tab, disk, [["the character types", "{Enter}"], ["the sound question", "4"]], before);
      await tab.type("y");
      // The tune lasts about 13 seconds; the land's prompt comes after it.
      await h.waitForCells(tab, h.nativeScreen(`${before}{Enter}4y`, disk), "the land after the tune", 40000);
      if (noAudio) return t.skip(noAudio);
      const notes = await tab.evaluate(() => window.iskarnPage.speaker.schedule);
      assert.ok(notes.length > 20, `the page scheduled ${notes.length} notes`);
      assertTuneAsNative(notes, disk);
      await tab.waitForFunction(() => {
        const { speaker } = window.iskarnPage;
        return speaker.suspensions > 0 && speaker.context.state === "suspended";
      }, { timeout: 20000, polling: 100 });
    } finally {
      h.removeDir(disk);
    }
  }],
  ["a step puts only the cells it changed on the canvas", async (tab) => {
    const disk = h.makeDisk();
    try {
      const before = "{Enter}Cbrand{Enter}4y";
      await drive(tab, disk, [["the land", "n"]], before);
      const painted = () => tab.evaluate(() => window.iskarnPage.screen.paintedPixels);
      const from = await painted();
      await drive(tab, disk, [["a step", "Q"]], `${before}n`);
      const put = await painted() - from;
      // The hero's old and new cells and the panel's figures: a few rows of a few cells each,
      // where the band of lines from the first to the last would be half the frame.
      assert.ok(put > 0 && put < kFrame / 20, `a step put ${put} pixels of the ${kFrame}`);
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
  // WebKit showed a rebuilt box black, though the canvas kept its pixels, until the game drew.
  ["the picture is shown again after the layout changes (the touch bar from beside it to under it)", async (tab, server) => {
    try {
      await tab.resize(900, 600);
      await tab.open(`${server.url}?touch=1`);
      const disk = h.makeDisk(await h.storedChronicle(tab));
      try {
        await drive(tab, disk, [["the title", ""]]);
      } finally {
        h.removeDir(disk);
      }
      const repaints = await tab.evaluate(() => window.iskarnPage.screen.repaints);
      await tab.resize(600, 900);
      await tab.waitForFunction((before) => window.iskarnPage.screen.repaints > before, { timeout: 10000, polling: 50 }, repaints);
      const { shown, own } = await litShares(tab, await tab.screenshot());
      assert.ok(own > 0.01, `the title lights ${own} of the canvas`);
      assert.ok(shown > own / 2 && shown < own * 2, `the page shows ${shown} of the canvas lit, the canvas holds ${own}`);
    } finally {
      await tab.resize(1024, 800);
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
    assert.ok(open.controls.filter((control) => control.shown).length >= 10, "the controls with the menu open");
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
// An audio server for the engines to play through; without one Firefox's context never runs.
let audio = { missing: "the site cannot be served" };
before(async () => {
  if (common) return;
  server = await h.serveSiteWatched();
  audio = await startAudioServer();
});
after(() => {
  server?.close();
  audio.stop?.();
});

for (const engine of kEngines) {
  describe(engine, missing[engine] ? { skip: missing[engine] } : {}, () => {
    let tab;
    // The server as this engine's checks see it: the answers since its tab began.
    let site;
    before(async () => {
      const from = server.answers.length;
      site = { url: server.url, get answers() { return server.answers.slice(from); } };
      tab = await launchEngine(engine, { env: audio.env ?? {} });
    });
    after(async () => { await tab?.close(); });
    for (const [what, check] of [...CHECKS, ...PHONE_CHECKS]) {
      // Known only once the file's before() has run: the checks decide their skips themselves.
      test(what, (t) => check(tab, site, { t, noAudio: engine === "firefox" && audio.missing
        ? `Firefox's audio context runs only with an audio server: ${audio.missing}` : null }));
    }
    // WebKit's driver gives no console: its page's own failure at start is all the checks see.
    test("no error in the page", engine === "webkit" ? { skip: "WebKitWebDriver gives no console" } : {},
      () => assert.deepEqual(tab.errors, []));
  });
}
