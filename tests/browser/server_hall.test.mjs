// The hall of fame in the page served by iskarn-server, in headless chromium: a player registers,
// plays a game on the server to its save, and finds the character in the page's hall (its
// columns, its player, a link to download its recording); Watch plays the recording in the page
// to its end, on the save's screen, as the native programs show it.
// Skipped where the server is not built (it needs Boost), unless the browser tests are required.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import * as h from "./harness.mjs";

const ready = await h.gameServerReady();
const startServer = () => h.serveGameServer("iskarn-page-hall-");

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

describe("the hall of fame on the game server", ready, () => {
  test("a game played to its save is in the page's hall, its recording watched and downloadable", async () => {
    const disk = h.makeDisk();
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      page.errors = [];
      page.on("pageerror", (error) => page.errors.push(String(error)));
      await page.setViewport({ width: 1024, height: 800 });
      await page.goto(`${server.url}?speed=8`);
      await page.waitForFunction(() => window.iskarnPage?.serverOffered === true, { timeout: 20000, polling: 50 });
      const registered = await page.evaluate(async () => (await fetch("api/register", { method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ name: "ann", password: "a long enough password" }) })).status);
      assert.equal(registered, 200);

      await page.click("#play-server");
      await page.waitForFunction(() => window.iskarnPage.serverGame?.shown, { timeout: 20000, polling: 50 });
      let script = "";
      for (const keys of ["{Enter}", "C", "A", "brand{Enter}", "4", "n", "Q", "G", "Y", "Y"]) {
        script += keys;
        await page.focus("#screen");
        await h.typeScript(page, keys);
        await h.waitForCells(page, h.nativeScreen(script, disk), `the screen after ${script}`);
      }
      const saved = h.nativeScreen(script, disk);

      await page.click("#hall-toggle");
      await page.waitForSelector("#hall-rows tr", { timeout: 20000 });
      const rows = await page.evaluate(() => [...document.querySelectorAll("#hall-rows tr")].map((row) => ({
        cells: [...row.cells].slice(1, 9).map((cell) => cell.textContent),
        download: row.querySelector("a.hall-download").getAttribute("href"),
      })));
      assert.equal(rows.length, 1);
      assert.deepEqual(rows[0].cells.slice(0, 2), ["ABRAND", "WARRIOR"]);
      assert.deepEqual(rows[0].cells.slice(6), ["Alive", "ann"]);
      assert.match(rows[0].download, /^api\/hall\/\d+\/recording$/);
      const download = await page.evaluate(async (href) => {
        const response = await fetch(href);
        return { status: response.status, disposition: response.headers.get("Content-Disposition"),
          start: (await response.text()).slice(0, 35) };
      }, rows[0].download);
      assert.equal(download.status, 200);
      assert.match(download.disposition, /^attachment/);
      assert.equal(download.start, "{# The ISKARN 2.4 recording, begun ");

      await page.click("#hall-rows button.hall-watch");
      await page.waitForFunction(() => window.iskarnPage.watched === "ABRAND's game", { timeout: 20000, polling: 50 });
      assert.equal(await page.evaluate(() => document.getElementById("hall").hidden), true, "the hall makes way");
      await page.waitForFunction(() => window.iskarnPage.host.replayState === "ended", { timeout: 60000, polling: 50 });
      await h.waitForCells(page, saved, "the recording's end: the save");
      assert.deepEqual(page.errors, []);
    } finally {
      await context.close();
      h.removeDir(disk);
    }
  });
});
