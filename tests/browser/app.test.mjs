// The page as an app, in headless chromium: installable, and played offline once visited, with a
// new version of the site taken whole at the next visit, even past old copies the browser's HTTP
// cache holds as fresh; on a phone-sized touch screen, standing
// and lying, its key bar beside or under the picture, never over it, and taps alone (and the
// device's keyboard for the name) play from the title to a saved character, with the screens the
// native programs show for the same keys; a recording made natively plays in the page to its
// last screen, on a disk of its own, leaving the player's chronicle as it was.
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { execFileSync, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { after, before, describe, test } from "node:test";
import * as h from "./harness.mjs";

const ready = await h.skipUnlessReady();
const shots = process.env.ISKARN_SCREENSHOTS;  // where to leave pictures of the page, if set

const kPortrait = { width: 390, height: 844 };
const kLandscape = { width: 844, height: 390 };
const ext = (scan) => "\x00" + String.fromCharCode(scan);
// A character who died before: the player's own chronicle, which watching must leave alone.
const OLD_CHRONICLE = h.recordLine("OLDHAND", "WARRIOR", 12, 40, 100, 5, 26, 24, 0, 0, 0, "a TROLL", 0, 4, 1);

let browser;
let scratch;
before(async () => {
  if (ready.skip) return;
  browser = await h.launchBrowser();
  scratch = mkdtempSync(join(tmpdir(), "iskarn-app-"));
});
after(async () => {
  await browser?.close();
  if (scratch) h.removeDir(scratch);
});

// A copy of the built site that a test may change and serve as it likes.
function siteCopy(name) {
  const site = join(scratch, name);
  cpSync(h.kSite, site, { recursive: true });
  return site;
}

// A changed site made a new version as its build would: the worker's list, then the files'
// compressed copies.
function remakeVersion(site) {
  execFileSync("python3", [join(h.kSource, "tools", "make-web-app"), site], { stdio: "ignore" });
  execFileSync("python3", [join(h.kSource, "tools", "precompress-web-site"), site], { stdio: "ignore" });
}

// A second version of the site's copy: a changed page (marked site-version "two") and a changed
// script, the site's list made anew. `later`: every file dated five seconds on, since a server's
// dates have whole seconds and the new version must not look as old as the files a visit was
// given within the same second (the browser would hear "not modified").
function makeSecondVersion(site, { later = true } = {}) {
  const mark = '<meta name="site-version" content="two">';
  const index = join(site, "index.html");
  writeFileSync(index, readFileSync(index, "utf8").replace("<head>", `<head>\n${mark}`));
  writeFileSync(join(site, "app.js"), readFileSync(join(site, "app.js"), "utf8") + "\n// two\n");
  remakeVersion(site);
  if (!later) return;
  const when = new Date(Date.now() + 5000);
  for (const name of filesOf(site)) utimesSync(join(site, name), when, when);
}

function filesOf(site) {
  const files = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else files.push(relative(site, path));
    }
  };
  walk(site);
  return files;
}

async function waitForText(page, text, what, timeout = 20000) {
  try {
    await page.waitForFunction((wanted) => {
      const cells = window.iskarnPage?.screen?.cells;
      if (!cells) return false;
      let shown = "";
      for (let i = 0; i < 4000; i += 2) shown += String.fromCharCode(cells[i]);
      return shown.includes(wanted);
    }, { timeout, polling: 50 }, text);
  } catch {
    const cells = await page.evaluate(() => Array.from(window.iskarnPage?.screen?.cells ?? []));
    throw new Error(`${what}: the page does not show "${text}":\n${h.textOf(cells)}`);
  }
}

async function started(page) {
  await page.waitForFunction(() => window.iskarnPage?.program || window.iskarnPage?.failed,
    { timeout: 20000 });
  const failed = await page.evaluate(() => window.iskarnPage.failed);
  assert.equal(failed, undefined, `the page did not start: ${failed}`);
}

// A page on a touch screen of `size`, in a browser context of its own (its own storage).
async function touchPage(url, size, context) {
  const page = await context.newPage();
  page.on("pageerror", (error) => assert.fail(`the page failed: ${error}`));
  page.on("dialog", (dialog) => dialog.accept());
  await page.emulate({
    viewport: { ...size, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
    userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Mobile",
  });
  await page.goto(url);
  await started(page);
  return page;
}

// Taps the bar's key that gives `key` where a finger would: at its middle.
async function tap(page, key) {
  const at = await page.evaluate((wanted) => {
    const button = [...document.querySelectorAll("#touch-keys button")]
      .find((b) => (wanted === null ? "typing" in b.dataset : b.dataset.key === wanted));
    if (!button) return null;
    const r = button.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, key);
  assert.ok(at, `the bar has no key ${JSON.stringify(key)}`);
  await page.touchscreen.tap(at.x, at.y);
}

// The device's keyboard: text put into the focused field as a soft keyboard puts it (no key
// events, only input), after a tap on the bar's keyboard key brought the field up.
async function typeOnDevice(page, text) {
  await tap(page, null);
  assert.equal(await page.evaluate(() => document.activeElement?.id), "typing",
    "the keyboard key focuses the typing field");
  for (const character of text) await page.keyboard.sendCharacter(character);
}

// Where the picture and each key of the bar are, in CSS pixels.
function layoutOf(page) {
  return page.evaluate(() => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    return {
      picture: box(document.getElementById("screen")),
      keys: [...document.querySelectorAll("#touch-keys button")].map((b) => ({
        name: b.getAttribute("aria-label"), ...box(b),
        visible: getComputedStyle(b).visibility === "visible" && b.offsetParent !== null })),
      viewport: { width: innerWidth, height: innerHeight },
    };
  });
}

function assertKeysBesideThePicture(layout, what) {
  const { picture, keys, viewport } = layout;
  const width = picture.right - picture.left;
  const height = picture.bottom - picture.top;
  // Standing, the picture is as wide as the screen and taller than 4:3 (the page's tests measure
  // its height); lying, it keeps 4:3.
  if (what !== "standing") assert.ok(Math.abs(width / height - 4 / 3) < 0.01, `${what}: the picture is ${width} x ${height}`);
  else assert.ok(width / height < 4 / 3, `${what}: the picture is ${width} x ${height}`);
  assert.ok(width >= viewport.width * 0.5, `${what}: the picture is only ${width} wide`);
  assert.ok(keys.length >= 36, `${what}: ${keys.length} keys`);
  for (const key of keys) {
    assert.ok(key.visible, `${what}: ${key.name} is hidden`);
    assert.ok(key.left >= 0 && key.top >= 0 && key.right <= viewport.width &&
      key.bottom <= viewport.height, `${what}: ${key.name} is off the screen`);
    assert.ok(key.right - key.left >= 36 && key.bottom - key.top >= 36,
      `${what}: ${key.name} is smaller than a finger`);
    const over = key.left < picture.right && key.right > picture.left &&
      key.top < picture.bottom && key.bottom > picture.top;
    assert.ok(!over, `${what}: ${key.name} lies over the picture`);
  }
}

// Plays `stages` ([what, act(page), the same keys as a key script]) and waits after each for the
// screen the native launcher shows after the same keys on `disk`.
async function play(page, disk, stages, screenshotPrefix) {
  let script = "";
  for (const [what, act, keys] of stages) {
    script += keys;
    const expected = h.nativeScreen(script, disk);
    await act(page);
    await h.waitForCells(page, expected, what);
    if (shots) await page.screenshot({ path: join(shots, `${screenshotPrefix}-${what.replaceAll(" ", "-")}.png`) });
  }
  return script;
}

const tapKey = (key) => (page) => tap(page, key);

// A keyboard beside the touch screen, typing into the field the keyboard key brought up: each
// key once, as on a desktop.
async function typeOnKeyboard(page, text) {
  await tap(page, null);
  await page.keyboard.type(text);
}

// From the title into the land as a new WARRIOR named BRAND, without sound, the name typed by
// `typeName`.
const intoTheLand = (typeName) => [
  ["menu", tapKey("\r"), "{Enter}"],
  ["name field", tapKey("C"), "C"],
  ["name typed", (page) => typeName(page, "brand"), "brand"],
  ["character types", tapKey("\r"), "{Enter}"],
  ["sound question", tapKey("4"), "4"],
  ["land", tapKey("N"), "N"],
];

describe("offline and installable", ready, () => {
  test("installable; a second visit plays offline; a new version is taken whole at the next visit", async () => {
    const site = siteCopy("site");
    const server = await h.serveSite(site);
    // The browser's own profile: a context of its own counts as a private window, where no site
    // can be installed.
    const context = browser.defaultBrowserContext();
    try {
      const first = await context.newPage();
      await first.goto(server.url);
      await started(first);
      await first.evaluate(() => navigator.serviceWorker.ready);
      const session = await first.createCDPSession();
      const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
      assert.deepEqual(installabilityErrors, [], "Chromium's installability check");
      const manifest = await session.send("Page.getAppManifest");
      assert.deepEqual(manifest.errors, [], "the manifest parses without errors");
      await first.close();

      makeSecondVersion(site);

      // The next visit ends on the new version: the page, and every file it loaded as the
      // worker gives it, are the new version's, whose cache is the only one kept.
      const second = await context.newPage();
      await second.goto(server.url);
      await second.waitForFunction(() => document.querySelector('meta[name="site-version"]'),
        { timeout: 20000 });
      await started(second);
      await waitForText(second, "Strike", "the title of the new version");
      const list = readFileSync(join(site, "site-files.js"), "utf8");
      const version = /version: "([0-9a-f]+)"/.exec(list)[1];
      assert.deepEqual(await second.evaluate(() => caches.keys()), [`iskarn-site-${version}`],
        "only the new version is kept");
      const loaded = await second.evaluate(async () => {
        const names = performance.getEntriesByType("resource").map((entry) => entry.name)
          .filter((name) => new URL(name).origin === location.origin);
        const digests = {};
        for (const name of names) {
          const bytes = await (await fetch(name)).arrayBuffer();
          const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
          digests[new URL(name).pathname.slice(1)] = Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
        }
        return digests;
      });
      for (const name of ["app.js", "main.js", "iskarn.js", "iskarn.wasm", "glyphs.bin"]) {
        assert.ok(name in loaded, `${name} was loaded`);
      }
      for (const [name, digest] of Object.entries(loaded)) {
        if (name === "site-files.js" || name === "service-worker.js") continue;
        // The page asks whether a game server serves it (here a 404): no file of the site.
        if (name.startsWith("api/")) continue;
        const expected = createHash("sha256").update(readFileSync(join(site, name))).digest("hex");
        assert.equal(digest, expected, `${name} is the new version's`);
      }
      await second.close();

      // The network gone: the page comes back from the kept site and a game can be started.
      server.close();
      const offline = await context.newPage();
      await offline.goto(server.url);
      await started(offline);
      assert.ok(await offline.evaluate(() => !!document.querySelector('meta[name="site-version"]')));
      await waitForText(offline, "Strike", "the title, offline");
      await h.typeScript(offline, "{Enter}");
      await waitForText(offline, "Enter your choice", "the menu, offline");
      await h.typeScript(offline, "C");
      await waitForText(offline, "Choose your character's name", "a new game, offline");
      if (shots) await offline.screenshot({ path: join(shots, "offline-name.png") });
    } finally {
      server.close();
      for (const page of await context.pages()) await page.close();
    }
  });
});

describe("a new version behind the browser's HTTP cache", ready, () => {
  test("old files the HTTP cache still holds as fresh are not taken into the new version", async () => {
    const site = siteCopy("long-kept");
    // Files unchanged for a year: the browser keeps its copies for weeks without asking.
    const yearAgo = new Date(Date.now() - 365 * 24 * 3600 * 1000);
    for (const name of filesOf(site)) utimesSync(join(site, name), yearAgo, yearAgo);
    const server = await h.serveSite(site);
    const context = await browser.createBrowserContext();
    try {
      const first = await context.newPage();
      await first.goto(server.url);
      await started(first);
      await first.evaluate(() => navigator.serviceWorker.ready);
      await first.close();
      makeSecondVersion(site, { later: false });

      const second = await context.newPage();
      await second.goto(server.url);
      await second.waitForFunction(() => document.querySelector('meta[name="site-version"]'), { timeout: 20000 });
      await started(second);
      const appJs = await second.evaluate(async () => (await fetch("app.js")).text());
      assert.equal(appJs, readFileSync(join(site, "app.js"), "utf8"), "app.js is the new version's");
    } finally {
      await context.close();
      server.close();
    }
  });
});

describe("a kept site the browser emptied in part", ready, () => {
  test("a file gone from the kept version is never taken from another version: the next load takes the new one whole", async () => {
    const site = siteCopy("cleared");
    const server = await h.serveSite(site);
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.goto(server.url);
      await started(page);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.reload();
      await started(page);
      assert.ok(await page.evaluate(() => !!navigator.serviceWorker.controller), "the worker serves the page");
      // The server takes a new version, and the browser drops one file of the kept one.
      makeSecondVersion(site);
      await page.evaluate(async () => {
        for (const key of await caches.keys()) await (await caches.open(key)).delete("app.js");
      });
      // The kept page asks for the file it lacks: the new version's is refused, not mixed in.
      await page.reload();
      await page.waitForFunction(() => window.iskarnPage?.program || window.iskarnPage?.failed, { timeout: 20000 });
      const first = await page.evaluate(() => ({ failed: window.iskarnPage.failed ?? null,
        newPage: !!document.querySelector('meta[name="site-version"]') }));
      assert.ok(first.newPage || first.failed, "the old page did not start with the new version's app.js");
      // The load after it is the new version's, every file of it.
      if (!first.newPage) await page.reload();
      await page.waitForFunction(() => document.querySelector('meta[name="site-version"]'), { timeout: 20000 });
      await started(page);
      const loaded = await page.evaluate(() => performance.getEntriesByType("resource")
        .map((entry) => new URL(entry.name)).filter((url) => url.origin === location.origin)
        .map((url) => url.pathname.slice(1)));
      assert.ok(loaded.includes("app.js"));
      for (const name of loaded) {
        if (name === "site-files.js" || name === "service-worker.js" || !existsSync(join(site, name))) continue;
        const bytes = await page.evaluate(async (n) => Array.from(new Uint8Array(await (await fetch(n)).arrayBuffer())), name);
        assert.deepEqual(Buffer.from(bytes), readFileSync(join(site, name)), `${name} is the new version's`);
      }
    } finally {
      await context.close();
      server.close();
    }
  });
});

describe("touch play", ready, () => {
  let server;
  before(async () => {
    server = await h.serveSite();
  });
  after(() => server?.close());

  test("standing, offline: taps alone make a saved character, with the native screens on the way", async () => {
    const context = await browser.createBrowserContext();
    const disk = h.makeDisk();
    // A phone that visited the page once, then lost the network.
    const own = await h.serveSite();
    try {
      const page = await touchPage(own.url, kPortrait, context);
      await page.evaluate(() => navigator.serviceWorker.ready);
      own.close();
      await page.reload();
      await started(page);
      await waitForText(page, "Strike", "the title");
      assertKeysBesideThePicture(await layoutOf(page), "standing");
      if (shots) await page.screenshot({ path: join(shots, "touch-portrait-title.png") });
      const script = await play(page, disk, [
        ...intoTheLand(typeOnDevice),
        // The compass walks the path: a step south-east onto it, one north-west back into the
        // castle, which asks whether to leave the land; leaving asks whether to save.
        ["a step south-east", tapKey(ext(81)), "{PgDn}"],
        ["back in the castle", tapKey(ext(71)), "{Home}"],
        ["save question", tapKey("Y"), "Y"],
        ["saved", tapKey("Y"), "Y"],
      ], "touch-portrait");
      const native = h.copyDisk(disk);
      try {
        h.runNative("launcher", script, native);
        assert.deepEqual(await h.storedChronicle(page),
          new Uint8Array(readFileSync(join(native, "ISKARN90.LOG"))), "the saved chronicle");
      } finally {
        h.removeDir(native);
      }
    } finally {
      own.close();
      h.removeDir(disk);
      await context.close();
    }
  });

  test("lying: the keys beside the picture; a keyboard types the name; Esc on the land leaves the game", async () => {
    const context = await browser.createBrowserContext();
    const disk = h.makeDisk();
    try {
      const page = await touchPage(server.url, kLandscape, context);
      await waitForText(page, "Strike", "the title");
      assertKeysBesideThePicture(await layoutOf(page), "lying");
      await play(page, disk, [...intoTheLand(typeOnKeyboard), ["menu again", tapKey("\x1b"), "{Esc}"]],
        "touch-landscape");
      assert.equal(await page.evaluate(() => window.iskarnPage.program), "ISKARN01");
    } finally {
      h.removeDir(disk);
      await context.close();
    }
  });

  test("standing and lying: the end of a sitting shows on the screen, and a tap on ↵ or on Start again starts again", async () => {
    const context = await browser.createBrowserContext();
    const disk = h.makeDisk();
    const title = h.nativeScreen("", disk);
    try {
      for (const [layout, size] of [["standing", kPortrait], ["lying", kLandscape]]) {
        const page = await touchPage(server.url, size, context);
        // [how the player starts again]
        const startAgain = [["↵", () => tap(page, "\r")], ["Start again", async () => {
          const r = await page.$eval("#again", (b) => b.getBoundingClientRect().toJSON());
          await page.touchscreen.tap(r.x + r.width / 2, r.y + r.height / 2);
        }]];
        for (const [how, act] of startAgain) {
          await h.waitForCells(page, title, `${layout}: the title`);
          await tap(page, "\x1b");
          await page.waitForFunction(() => window.iskarnPage.endStatus !== null, { timeout: 20000, polling: 50 });
          const shown = await page.evaluate(() => {
            const r = document.getElementById("again").getBoundingClientRect();
            const picture = document.getElementById("screen").getBoundingClientRect();
            return { words: document.getElementById("ending-words").textContent,
              within: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
              onPicture: r.left >= picture.left && r.right <= picture.right && r.top >= picture.top &&
                r.bottom <= picture.bottom };
          });
          assert.deepEqual(shown, { words: "The game has ended.", within: true, onPicture: true }, `${layout}, ${how}`);
          if (shots) await page.screenshot({ path: join(shots, `touch-${layout}-ended.png`) });
          await act();
          await h.waitForCells(page, title, `${layout}: the title after ${how}`);
        }
        await page.close();
      }
    } finally {
      h.removeDir(disk);
      await context.close();
    }
  });
});

// Records `script` natively with the iskarn command on `disk`; the sitting's last screen.
function recordNatively(script, disk, recording) {
  const result = spawnSync(join(h.kBin, "iskarn"), ["--record", recording, "--data", disk], {
    input: script + "{dump}", env: { ...process.env, ISKARN_CONSOLE: "script", HOME: scratch },
    maxBuffer: 1 << 28 });
  assert.equal(result.status, 3, result.stderr.toString());
  const screens = h.dumpsOf(result.stdout.toString("utf8"));
  return screens[screens.length - 2];
}

describe("watching a recording", ready, () => {
  test("a native recording plays to its last screen on a disk of its own", async () => {
    // A sitting recorded from a chronicle of its own: a new character, the castle, a save, and
    // the game menu showing the chronicle the replay's disk holds then.
    const disk = h.makeDisk(h.recordLine("BEFORE", "DRUID", 3, 10, 30, 5, 20, 25, 0, 0, 0, " ", 113, 5, 1));
    const site = siteCopy("watch-site");
    let last;
    try {
      last = recordNatively("{Enter}CAbrand{Enter}4n{PgDn}{Home}YY", disk, join(site, "sitting.rec"));
    } finally {
      h.removeDir(disk);
    }
    const server = await h.serveSite(site);
    const context = await browser.createBrowserContext();
    try {
      const page = await h.openGame(browser, server.url, context);
      page.on("dialog", (dialog) => dialog.accept());
      await h.storeChronicle(page, OLD_CHRONICLE);

      // Named in the address, at eight times the pace.
      await page.goto(`${server.url}?watch=sitting.rec&speed=8`);
      await started(page);
      await h.waitForCells(page, last, "the recording's last screen", 60000);
      if (shots) await page.screenshot({ path: join(shots, "watch-last.png") });
      assert.deepEqual(await h.storedChronicle(page), OLD_CHRONICLE, "the player's chronicle");
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => window.iskarnPage.runner.running === false, { timeout: 10000 });

      // Picked with the file picker while a sitting of the player's own runs: that one ends.
      await page.goto(server.url);
      await started(page);
      await waitForText(page, "Strike", "the title");
      const picker = await page.$("#watch");
      await page.$eval("#watch-speed", (select) => { select.value = "8"; });
      await picker.uploadFile(join(site, "sitting.rec"));
      await h.waitForCells(page, last, "the recording's last screen, picked", 60000);
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => window.iskarnPage.runner.running === false, { timeout: 10000 });
      assert.deepEqual(await h.storedChronicle(page), OLD_CHRONICLE, "the player's chronicle");
    } finally {
      server.close();
      await context.close();
    }
  });

  test("a damaged chronicle line or a speed out of range is refused before anything plays", async () => {
    const site = siteCopy("refusing-site");
    const carried = Buffer.from([...OLD_CHRONICLE, 0x1a]).toString("base64");
    writeFileSync(join(site, "sound.rec"), `{# chronicle ${carried}}\n{program launcher}\n`);
    writeFileSync(join(site, "damaged.rec"), "{# chronicle !!!notbase64}\n{program launcher}\n");
    const server = await h.serveSite(site);
    const context = await browser.createBrowserContext();
    const refusedSpeed = (text) => new RegExp(`^The recording cannot be watched: the speed "${text}" ` +
      "is not one a recording plays at \\(from 0\\.1 to 1000 times its pace\\)\\.$");
    // [the address's query, what the page says (null: it watches), the speed the choice shows]
    const cases = [
      ["?watch=damaged.rec", /^The recording cannot be watched: the chronicle in damaged\.rec is damaged\.$/, "1"],
      ["?watch=sound.rec&speed=1e308", refusedSpeed("1e308"), "1"],
      ["?watch=sound.rec&speed=1001", refusedSpeed("1001"), "1"],
      ["?watch=sound.rec&speed=1e-9", refusedSpeed("1e-9"), "1"],
      ["?watch=sound.rec&speed=fast", refusedSpeed("fast"), "1"],
      ["?watch=sound.rec&speed=1000", null, "1000"],
      ["?watch=sound.rec&speed=0.1", null, "0.1"],
    ];
    try {
      const page = await h.openGame(browser, server.url, context);
      for (const [query, said, speed] of cases) {
        await page.goto(server.url + query);
        await started(page);
        const state = await page.evaluate(() => ({ watching: window.iskarnPage.app.watching,
          message: document.getElementById("message").textContent,
          speed: document.getElementById("watch-speed").value,
          shown: document.getElementById("watch-speed").selectedOptions[0]?.textContent }));
        assert.equal(state.speed, speed, query);
        assert.equal(state.shown, `${speed}×`, query);
        if (said) {
          assert.match(state.message, said, query);
          assert.equal(state.watching, null, `${query}: nothing is watched`);
        } else {
          assert.equal(state.watching?.name, "sound.rec", query);
        }
      }
    } finally {
      server.close();
      await context.close();
    }
  });

  test("what is no recording is refused in words before anything plays, the picture left as it was", async () => {
    const site = siteCopy("not-recordings");
    writeFileSync(join(site, "notes.txt"), "my notes\n{Enter}Cbrand{Enter}\n");
    const server = await h.serveSite(site);
    const context = await browser.createBrowserContext();
    try {
      const page = await h.openGame(browser, server.url, context);
      await waitForText(page, "Strike", "the title");
      const before = await h.snapshot(page);
      const png = join(h.kSource, "desktop", "io.github.iskarn.Iskarn.svg");
      const icon = readdirSync(join(site, "icons")).find((name) => name.endsWith(".png"));
      // [how the file comes, its name]
      const cases = [
        [() => page.$("#watch").then((picker) => picker.uploadFile(join(site, "icons", icon))), icon],
        [() => page.$("#watch").then((picker) => picker.uploadFile(join(site, "notes.txt"))), "notes.txt"],
        [() => page.$("#watch").then((picker) => picker.uploadFile(png)), "io.github.iskarn.Iskarn.svg"],
      ];
      for (const [pick, name] of cases) {
        await page.evaluate(() => { document.getElementById("message").textContent = ""; });
        await pick();
        await page.waitForFunction(() => document.getElementById("message").textContent, { timeout: 10000, polling: 50 });
        const state = await page.evaluate(() => ({ message: document.getElementById("message").textContent,
          watching: window.iskarnPage.app.watching, program: window.iskarnPage.program,
          running: window.iskarnPage.runner.running,
          over: ["report", "ending", "watch-state"].filter((id) => document.getElementById(id).checkVisibility()) }));
        assert.deepEqual(state, { message: `The recording cannot be watched: ${name} is not a recording of this ` +
          "game (one made with Record or iskarn --record), so nothing of it is played.", watching: null,
          program: "launcher", running: true, over: [] }, name);
      }
      assert.deepEqual(h.asDumped((await h.snapshot(page)).cells), h.asDumped(before.cells), "the title as it was");
      // Named in the address, the same.
      await page.goto(`${server.url}?watch=notes.txt`);
      await started(page);
      assert.match(await page.evaluate(() => document.getElementById("message").textContent),
        /^The recording cannot be watched: notes\.txt is not a recording of this game/);
      assert.equal(await page.evaluate(() => window.iskarnPage.app.watching), null);
    } finally {
      server.close();
      await context.close();
    }
  });

  test("a watch says when it is paused and when its recording has reached its end; a damaged one ends in words", async () => {
    const disk = h.makeDisk();
    const site = siteCopy("watch-states");
    try {
      recordNatively("{wait 2}{Enter}{wait 2}A{PgDn}", disk, join(site, "legend.rec"));
    } finally {
      h.removeDir(disk);
    }
    // A recording whose start is whole and whose keys then hold a token of a picture's bytes,
    // which the programs refuse, reporting the bytes as they are.
    writeFileSync(join(site, "damaged.rec"), Buffer.from("{# The ISKARN 2.4 recording, begun 2027-01-02 10:00:00}\n" +
      "{# chronicle }\n{program launcher}{clock 10:00:00.00}\n{at 0.5}{\x89PNG\r\x1a\x00\x01}\n", "latin1"));
    const server = await h.serveSite(site);
    const context = await browser.createBrowserContext();
    const state = (page) => page.evaluate(() => ({ message: document.getElementById("message").textContent,
      label: document.getElementById("watch-state").checkVisibility() ? document.getElementById("watch-state").textContent : null }));
    try {
      const page = await h.openGame(browser, server.url, context);
      await page.goto(`${server.url}?watch=legend.rec&speed=0.5`);
      await started(page);
      await waitForText(page, "Strike", "the recording's title");
      assert.deepEqual(await state(page), { message: "Watching legend.rec: Space pauses, Esc stops.", label: null });
      await page.keyboard.press(" ");
      await page.waitForFunction(() => document.getElementById("watch-state").checkVisibility(), { timeout: 5000, polling: 50 });
      assert.deepEqual(await state(page), { message: "legend.rec is paused: Space goes on, Esc stops.", label: "Paused: Space goes on" });
      await page.keyboard.press(" ");
      await page.waitForFunction(() => !document.getElementById("watch-state").checkVisibility(), { timeout: 5000, polling: 50 });
      assert.deepEqual(await state(page), { message: "Watching legend.rec: Space pauses, Esc stops.", label: null });
      // At its end the recording's last screen stays until Esc.
      await page.waitForFunction(() => window.iskarnPage.host.replayState === "ended", { timeout: 60000, polling: 50 });
      assert.deepEqual(await state(page), { message: "legend.rec has reached its end: Esc closes it.",
        label: "The end of the recording: Esc closes it" });
      assert.equal(await page.evaluate(() => window.iskarnPage.endStatus), null, "the last screen stays");
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => window.iskarnPage.endStatus !== null, { timeout: 10000, polling: 50 });
      const end = await page.evaluate(() => ({ words: document.getElementById("ending-words").textContent,
        report: document.getElementById("report").checkVisibility() }));
      assert.deepEqual(end, { words: "You have watched legend.rec to its end.", report: false });

      await page.goto(`${server.url}?watch=damaged.rec&speed=8`);
      await started(page);
      await page.waitForFunction(() => window.iskarnPage.endStatus !== null, { timeout: 30000, polling: 50 });
      const damaged = await page.evaluate(() => ({ words: document.getElementById("ending-words").textContent,
        status: window.iskarnPage.endStatus, report: document.getElementById("report").checkVisibility() }));
      assert.deepEqual(damaged, { words: "damaged.rec could not be played on: the recording is damaged.", status: 1, report: false });
    } finally {
      server.close();
      await context.close();
    }
  });
});

describe("leaving the page", ready, () => {
  test("the browser asks before a game in play is left, not at the title or while watching", async () => {
    const disk = h.makeDisk();
    const site = siteCopy("leaving");
    try {
      recordNatively("{Enter}Cbrand{Enter}4n", disk, join(site, "game.rec"));
    } finally {
      h.removeDir(disk);
    }
    const server = await h.serveSite(site);
    const context = await browser.createBrowserContext();
    // Closes `page` as a tab is closed: whether the browser asked first.
    const asksOnClose = async (page) => {
      const asked = [];
      page.on("dialog", (dialog) => {
        asked.push(dialog.type());
        dialog.accept();
      });
      const closed = new Promise((resolve) => page.once("close", resolve));
      await page.close({ runBeforeUnload: true });
      await closed;
      return asked.includes("beforeunload");
    };
    try {
      // The browser asks only of a page the player has used: each is clicked first.
      const atTitle = await h.openGame(browser, server.url, context);
      await atTitle.click("#screen");
      assert.equal(await asksOnClose(atTitle), false, "at the title");

      const inGame = await h.openGame(browser, server.url, context);
      await waitForText(inGame, "Strike", "the title");
      await h.typeScript(inGame, "{Enter}");
      await waitForText(inGame, "Enter your choice", "the menu");
      await h.typeScript(inGame, "C");
      await waitForText(inGame, "Choose your character's name", "a new game");
      // A game untouched holds nothing to lose; a name typed into it does.
      const untouched = await inGame.evaluate(() => window.iskarnPage.program);
      assert.equal(untouched, "ISKARN30");
      await h.typeScript(inGame, "b");
      assert.equal(await asksOnClose(inGame), true, "in a game");

      const watching = await h.openGame(browser, `${server.url}?watch=game.rec&speed=8`, context);
      await watching.click("#screen");
      await watching.waitForFunction(() => window.iskarnPage.program === "ISKARN30", { timeout: 30000, polling: 50 });
      assert.equal(await asksOnClose(watching), false, "watching a game");
    } finally {
      server.close();
      // Its pages are closed already, and the browser may have let the context go with the last
      // of them: a context gone is no failure of the page, and must not hide one.
      await context.close().catch(() => {});
    }
  });
});
