// The page served by iskarn-server, in headless chromium: a game played on the server in one page
// while a second page watches it from the lobby, both canvases the window's picture of the native
// screen cell for cell at each stage, the cursor where the page's own programs put it, the tune
// heard in both; a reload takes the same game up on the same screen; a second page with the
// game's token takes it over and the first is told, and plays on with its touch keys; the
// watcher's Esc stops watching and the lobby lists the game.
// Skipped where the server is not built (it needs Boost), unless the browser tests are required.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import * as h from "./harness.mjs";

const ready = await h.gameServerReady();
const startServer = () => h.serveGameServer("iskarn-page-server-");

let server;
let browser;
before(async () => {
  if (ready.skip) return;
  server = await startServer();
  browser = await h.launchBrowser();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// A page of the site in a browser context of its own (or `context`), once it knows its server
// is the game server. `beforeLoad` runs in the page before its scripts.
async function openServed(context, { beforeLoad = null, query = "" } = {}) {
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(String(error)));
  await page.setViewport({ width: 1024, height: 800 });
  if (beforeLoad) await page.evaluateOnNewDocument(...beforeLoad);
  await page.goto(server.url + query);
  await page.waitForFunction(() => window.iskarnPage?.serverOffered !== undefined || window.iskarnPage?.failed,
    { timeout: 20000, polling: 50 });
  assert.equal(await page.evaluate(() => window.iskarnPage.serverOffered), true, "the server's choices are offered");
  return page;
}

// Waits until the page shows a screen of the server's game that is `cells`, and holds its canvas
// against the window's picture of that screen.
async function seesServedScreen(page, cells, what, timeout = 20000) {
  await page.waitForFunction(() => window.iskarnPage.serverGame?.shown, { timeout, polling: 50 });
  const state = await h.waitForCells(page, cells, what, timeout);
  const differing = h.differingCells(state.pixels, h.windowPicture(state.cells, state.cursor, state.phase));
  assert.deepEqual(differing.slice(0, 8), [], `${what}: ${differing.length} cells of the canvas differ from the window's picture`);
  return state;
}

const notesOf = (page) => page.evaluate(() => window.iskarnPage.speaker.schedule.map((n) =>
  [n.hz, Math.round((n.end - n.start) * 44100)]));

describe("the page on the game server", ready, () => {
  test("a game played in one page and watched in another, taken up again, taken over, left", async () => {
    const disk = h.makeDisk();
    const playing = await browser.createBrowserContext();
    const watching = await browser.createBrowserContext();
    try {
      const player = await openServed(playing);
      await player.click("#play-server");
      let script = "";
      await seesServedScreen(player, h.nativeScreen(script, disk), "the player's splash");
      const game = await player.evaluate(() => window.iskarnPage.serverGame.game);
      assert.match(game, /\S/);

      const watcher = await openServed(watching);
      await watcher.click("#lobby-toggle");
      const watch = `#lobby-games button[data-game="${game}"]`;
      await watcher.waitForSelector(watch, { timeout: 10000 });
      await watcher.click(watch);
      await seesServedScreen(watcher, h.nativeScreen(script, disk), "the watcher's splash");

      const stages = [["the menu", "{Enter}"], ["the legend", "A"], ["the menu again", "{Esc}"],
        ["the game menu", "C"], ["the name field", "A"], ["the character types", "brand{Enter}"],
        ["the sound question", "4"]];
      const cursors = [];
      for (const [what, keys] of stages) {
        script += keys;
        const expected = h.nativeScreen(script, disk);
        await player.focus("#screen");
        await h.typeScript(player, keys);
        const { cursor } = await seesServedScreen(player, expected, `the player's ${what}`);
        const watched = await seesServedScreen(watcher, expected, `the watcher's ${what}`);
        assert.deepEqual(watched.cursor, cursor, `the watcher's cursor at ${what}`);
        cursors.push(cursor);
      }
      // The dumps carry no cursor: the page's own programs, played here, show where it stands.
      const local = await h.openGame(browser, server.url, watching);
      for (const [k, [what, keys]] of stages.entries()) {
        await h.typeScript(local, keys);
        const state = await h.waitForCells(local, h.nativeScreen(stages.slice(0, k + 1).map((s) => s[1]).join(""), disk), what);
        assert.deepEqual(cursors[k], state.cursor, `the served cursor at ${what} is where the page's own programs put it`);
      }
      await local.close();
      // The tune, heard in both pages, lasts about 13 seconds; the land's prompt comes after it.
      script += "y";
      const land = h.nativeScreen(script, disk);
      await h.typeScript(player, "y");
      await seesServedScreen(player, land, "the player's land after the tune", 40000);
      await seesServedScreen(watcher, land, "the watcher's land after the tune", 40000);
      const [heard, watchedNotes] = [await notesOf(player), await notesOf(watcher)];
      assert.ok(heard.length > 20, `the player's page scheduled ${heard.length} notes`);
      assert.deepEqual(watchedNotes, heard, "the watcher hears the player's notes");

      // A reload takes the same game up, on the same screen; the watcher goes on watching.
      await player.reload();
      await seesServedScreen(player, land, "the player's land after a reload");
      assert.equal(await player.evaluate(() => window.iskarnPage.serverGame.game), game);
      assert.equal(await player.evaluate(() => window.iskarnPage.runner.running), false, "no sitting of the page's own");

      // Another tab given the game's token takes the game over; the first is told. The new tab
      // plays on with its touch keys.
      const stored = await player.evaluate(() => sessionStorage.getItem("iskarn-server-game"));
      const taker = await openServed(playing, { query: "?touch=1",
        beforeLoad: [(kept) => sessionStorage.setItem("iskarn-server-game", kept), stored] });
      await seesServedScreen(taker, land, "the land in the tab that took the game over");
      await player.waitForFunction(() => window.iskarnPage.serverGame.active === false, { timeout: 10000 });
      assert.match(await player.$eval("#message", (m) => m.textContent), /taken over/);
      script += "{Down}";
      await taker.click('#touch-keys button[aria-label="south"]');
      const moved = h.nativeScreen(script, disk);
      await seesServedScreen(taker, moved, "the land a step on, played in the new tab");
      await seesServedScreen(watcher, moved, "the watcher's land a step on");

      // The watcher's Esc stops watching here; the lobby lists the game, its character and place.
      await watcher.keyboard.press("Escape");
      await watcher.waitForFunction(() => !document.getElementById("lobby").hidden &&
        window.iskarnPage.serverGame.active === false, { timeout: 10000 });
      await watcher.waitForFunction((id) => window.iskarnPage.lobby.games.some((g) => g.game === id &&
        g.screen === "In the land" && g.watchers === "0"), { timeout: 10000, polling: 100 }, game);
      const line = await watcher.evaluate((id) => window.iskarnPage.lobby.games.find((g) => g.game === id), game);
      assert.match(line.character, /BRAND/i);
      for (const page of [player, watcher, taker]) assert.deepEqual(page.errors, []);
    } finally {
      await playing.close();
      await watching.close();
      h.removeDir(disk);
    }
  });

  test("a tab whose game the server no longer knows plays here; its choice starts a new game there", async () => {
    const context = await browser.createBrowserContext();
    const disk = h.makeDisk();
    try {
      const stale = JSON.stringify({ game: "0123456789ab", token: "a-token-of-no-game" });
      const page = await openServed(context,
        { beforeLoad: [(kept) => sessionStorage.setItem("iskarn-server-game", kept), stale] });
      await page.waitForFunction(() => window.iskarnPage.program === "launcher", { timeout: 20000, polling: 50 });
      assert.equal(await page.evaluate(() => sessionStorage.getItem("iskarn-server-game")), null, "the token is forgotten");
      assert.match(await page.$eval("#message", (m) => m.textContent), /playing here/);

      await page.evaluate((kept) => sessionStorage.setItem("iskarn-server-game", kept), stale);
      await page.click("#play-server");
      await seesServedScreen(page, h.nativeScreen("", disk), "a new game's splash");
      const kept = JSON.parse(await page.evaluate(() => sessionStorage.getItem("iskarn-server-game")));
      assert.notEqual(kept.token, "a-token-of-no-game");
      assert.deepEqual(page.errors, []);
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });
});
