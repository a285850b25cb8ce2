// The account panel of the page served by iskarn-server, in headless chromium: a name the server
// would refuse is refused before anything is sent; a registration logs the page in, and the
// login (the server's HttpOnly cookie, which the page's scripts never see) outlives a reload; the
// watching choice and a change of password go to the server; a logout and a wrong password are
// what the server says. Skipped where the server or the site is not built.
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import * as h from "./harness.mjs";

const ready = await h.gameServerReady();
const startServer = () => h.serveGameServer("iskarn-account-page-");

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

async function openPanel(page) {
  await page.goto(server.url);
  await page.waitForSelector("#account-toggle", { timeout: 20000 });
  await page.click("#account-toggle");
  await page.waitForSelector("#account:not([hidden])");
}

const note = (page) => page.$eval("#account-note", (p) => p.textContent);
const noteBecomes = (page, text) => page.waitForFunction(
  (t) => document.querySelector("#account-note").textContent === t, { timeout: 10000 }, text);
const whoBecomes = (page, text) => page.waitForFunction(
  (t) => document.querySelector("#account-who").textContent === t &&
    !document.querySelector("#account-who").closest("[hidden]"), { timeout: 10000 }, text);

async function fill(page, selector, text) {
  await page.$eval(selector, (input) => { input.value = ""; });
  await page.type(selector, text);
}

describe("the account panel on the game server", ready, () => {
  test("register, reload, choose watching, change the password, log out and in", async () => {
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      const sent = [];
      page.on("request", (r) => { if (r.url().includes("/api/register")) sent.push(r.url()); });
      await openPanel(page);
      const [name, password] = ["#account-name", "#account-password"];
      await fill(page, name, 'Bob "B"');
      await fill(page, password, "correct horse");
      await page.click("#account-register");
      assert.equal(await note(page), "A name cannot hold a double quote.");
      assert.deepEqual(sent, [], "a name the server refuses is not sent");

      await fill(page, name, "Brand");
      await page.click("#account-register");
      await whoBecomes(page, "Logged in as Brand.");
      assert.equal(await page.$eval("#account-login", (b) => b.offsetParent), null,
        "the login form is put away once logged in");
      assert.equal(await page.evaluate(() => document.cookie), "", "the login is no script's");

      await page.reload();
      await openPanel(page);
      await whoBecomes(page, "Logged in as Brand.");
      assert.equal(await page.$eval("#account-watchable", (box) => box.checked), true);
      await page.click("#account-watchable");
      await noteBecomes(page, "Your games are not shown to watch.");
      const account = await page.evaluate(async () => (await fetch("api/account")).json());
      assert.deepEqual(account, { name: "Brand", watchable: false });

      await fill(page, "#account-old", "correct horse");
      await fill(page, "#account-new", "battery staple");
      await page.click("#account-change");
      await noteBecomes(page, "The password is changed; your other logins are logged out.");

      await page.click("#account-logout");
      await noteBecomes(page, "Logged out.");
      await fill(page, name, "BRAND");
      await fill(page, password, "correct horse");
      await page.click("#account-login");
      await noteBecomes(page, "Wrong name or password.");
      await fill(page, password, "battery staple");
      await page.click("#account-login");
      await whoBecomes(page, "Logged in as Brand.");

      // The account's chronicle: a file that is no chronicle is refused before it is sent, and
      // a chronicle imported is the account's from then on.
      const dir = mkdtempSync(join(tmpdir(), "iskarn-account-import-"));
      try {
        const chronicle = new Uint8Array([...h.recordLine("OLDHAND", "WARRIOR", 12, 40, 100, 5, 26, 24,
          0, 0, 0, "a TROLL", 0, 4, 1), 0x1a]);
        writeFileSync(join(dir, "cut.log"), chronicle.subarray(0, 20));
        writeFileSync(join(dir, "ISKARN90.LOG"), chronicle);
        const picker = await page.$("#account-import-file");
        await picker.uploadFile(join(dir, "cut.log"));
        await page.waitForFunction(() => document.querySelector("#account-note").textContent.startsWith(
          "The chronicle was not imported from cut.log:"), { timeout: 10000 });
        await picker.uploadFile(join(dir, "ISKARN90.LOG"));
        await noteBecomes(page, "The chronicle was imported from ISKARN90.LOG (1 record); your games on the server go on from it.")
          .catch(async (e) => { throw new Error(`${e.message}: ${await note(page)}`); });
        const kept = await page.evaluate(async () => [...new Uint8Array(await (await fetch("api/chronicle")).arrayBuffer())]);
        assert.deepEqual(kept, [...chronicle]);
      } finally {
        h.removeDir(dir);
      }
    } finally {
      await context.close();
    }
  });
});
