// The three browser engines behind one small interface, for the checks that run in each:
// Debian's chromium and firefox-esr through puppeteer-core (over CDP and WebDriver BiDi), and
// WebKitGTK's MiniBrowser through WebKitWebDriver and selenium-webdriver, under an Xvfb of its
// own. A tab opens the game, evaluates a function in the page and waits for one to hold (as a
// puppeteer page does, so that the harness's snapshot helpers take a tab of any engine), types
// key-script tokens, clicks, reloads, resizes its page (to { width, height } or width, height),
// takes a screenshot (PNG bytes, also written to a path when one is given) and gives the bytes
// Export downloads.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromiumPath, launchBrowser, puppeteerMissing, tokensOf, typeScript } from "./harness.mjs";

export const kEngines = ["chromium", "firefox", "webkit"];

const kFirefox = process.env.ISKARN_FIREFOX ?? "/usr/bin/firefox-esr";
const kWebKitDriver = process.env.ISKARN_WEBKIT_DRIVER ?? "/usr/bin/WebKitWebDriver";
const kMiniBrowser = process.env.ISKARN_MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const kViewport = { width: 1024, height: 800 };
const kStartTimeout = 30000;

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Why `engine` cannot run here, or null.
export async function engineMissing(engine) {
  const lacking = [];
  const need = (path, what) => { if (!path || !existsSync(path)) lacking.push(`${what} is not installed (tools/ensure-deps test)`); };
  if (engine === "chromium") need(chromiumPath(), "chromium");
  if (engine === "firefox") need(kFirefox, "firefox-esr");
  if (engine !== "webkit") lacking.push(...await puppeteerMissing());
  if (engine === "webkit") {
    need(kWebKitDriver, "WebKitWebDriver (webkit2gtk-driver)");
    need(kMiniBrowser, "MiniBrowser (libwebkit2gtk-4.1-0)");
    need("/usr/bin/Xvfb", "Xvfb (xvfb)");
    try {
      await import("selenium-webdriver");
    } catch {
      lacking.push("selenium-webdriver is not installed (npm ci in tests/browser)");
    }
  }
  return lacking.length ? lacking.join("; ") : null;
}

// `env`: what the browser's environment adds (an audio server's address).
export async function launchEngine(engine, { env = {} } = {}) {
  return engine === "webkit" ? launchWebKit(env) : launchPuppeteer(engine, env);
}

// The game's page is up once its runner has started a program, or has failed saying why.
const started = () => window.iskarnPage?.program || window.iskarnPage?.failed;

// ---- chromium and firefox: puppeteer-core

async function launchPuppeteer(engine, env) {
  const downloads = mkdtempSync(join(tmpdir(), `iskarn-${engine}-downloads-`));
  let browser;
  if (engine === "chromium") {
    browser = await launchBrowser([], env);
  } else {
    const { default: puppeteer } = await import("puppeteer-core");
    // Firefox saves a download into browser.download.dir without asking.
    browser = await puppeteer.launch({ browser: "firefox", executablePath: kFirefox, headless: true,
      env: { ...process.env, ...env },
      extraPrefsFirefox: { "browser.download.dir": downloads, "browser.download.folderList": 2,
        "browser.download.useDownloadDir": true, "browser.download.always_ask_before_handling_new_types": false } });
  }
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  // A reload in the middle of a game is asked about first, as a player is asked: the checks
  // say yes (WebDriver's navigations in WebKit are never asked).
  page.on("dialog", (dialog) => {
    if (dialog.type() === "beforeunload") dialog.accept();
  });
  await page.setViewport(kViewport);
  if (engine === "chromium") {
    const cdp = await page.createCDPSession();
    await cdp.send("Page.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  }
  return {
    engine, errors,
    pid: browser.process()?.pid,  // the root of the browser's processes
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    waitForFunction: (fn, options, arg) => page.waitForFunction(fn, options, arg),
    type: (script) => typeScript(page, script),
    click: (selector) => page.click(selector),
    resize: (size, height) => page.setViewport(viewportOf(size, height)),
    screenshot: async (path) => keptShot(new Uint8Array(await page.screenshot({ type: "png" })), path),
    async open(url) {
      await page.goto(url);
      await page.waitForFunction(started, { timeout: kStartTimeout, polling: 50 });
    },
    async reload() {
      await page.reload();
      await page.waitForFunction(started, { timeout: kStartTimeout, polling: 50 });
    },
    // Another page than the game's (about:blank), loaded.
    navigate: (url) => page.goto(url),
    // The file Export saved into the downloads folder.
    async exported() {
      const file = join(downloads, "ISKARN90.LOG");
      rmSync(file, { force: true });
      await page.click("#export");
      for (let i = 0; i < 200 && !existsSync(file); ++i) await delay(100);
      return new Uint8Array(readFileSync(file));
    },
    async close() {
      await browser.close();
      rmSync(downloads, { recursive: true, force: true });
    },
  };
}

// ---- webkit: WebKitWebDriver and selenium-webdriver

// An X server of our own: Xvfb names its display on the descriptor given with -displayfd. What
// it says is shown only when it does not start.
async function startXvfb() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  let said = "";
  xvfb.stderr.on("data", (chunk) => { said += chunk; });
  const display = await new Promise((resolve, reject) => {
    let out = "";
    xvfb.stdio[3].on("data", (chunk) => {
      out += chunk;
      if (out.includes("\n")) resolve(`:${out.trim()}`);
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended (${code}) before naming its display: ${said}`)));
  });
  return { display, stop: () => xvfb.kill() };
}

// A resize's size, given as { width, height } or as width, height.
const viewportOf = (size, height) => (typeof size === "object" ? size : { width: size, height });

// A screenshot's bytes, written to `path` as well when one is given.
function keptShot(bytes, path) {
  if (path) writeFileSync(path, bytes);
  return bytes;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    }).on("error", reject);
  });
}

// The driver's server, once its /status says it takes sessions.
async function startWebKitDriver(display, env) {
  const port = await freePort();
  const driver = spawn(kWebKitDriver, [`--port=${port}`, "--host=127.0.0.1"],
    { env: { ...process.env, ...env, DISPLAY: display }, stdio: ["ignore", "ignore", "inherit"] });
  let ended = null;
  driver.on("exit", (code) => { ended = code; });
  const url = `http://127.0.0.1:${port}`;
  for (const deadline = Date.now() + kStartTimeout; ;) {
    if (ended !== null) throw new Error(`WebKitWebDriver ended (${ended})`);
    const ready = await fetch(`${url}/status`).then((r) => r.json()).then((s) => s.value?.ready, () => false);
    if (ready) break;
    if (Date.now() > deadline) throw new Error("WebKitWebDriver does not answer");
    await delay(100);
  }
  return { url, pid: driver.pid, stop: () => driver.kill() };
}

// The script that runs `fn` in the page with the script's arguments and hands back its result
// or its error (the page's policy forbids eval: the function's source is part of the script).
const inPage = (fn) => `const done = arguments[arguments.length - 1];
  const args = Array.prototype.slice.call(arguments, 0, -1);
  Promise.resolve().then(() => (${fn})(...args))
    .then((value) => done({ value }), (error) => done({ error: String(error?.stack ?? error) }));`;

// Waits in the page until `fn(arg)` holds or `timeout` ms have passed: true if it held.
const waitingFor = (fn) => `async (arg, timeout) => {
  for (const deadline = Date.now() + timeout; Date.now() < deadline;) {
    if (await (${fn})(arg)) return true;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return false;
}`;

async function launchWebKit(env) {
  const { Builder, By, Key } = await import("selenium-webdriver");
  const keys = { Enter: Key.ENTER, Esc: Key.ESCAPE, Tab: Key.TAB, Backspace: Key.BACK_SPACE, Space: " ",
    Up: Key.ARROW_UP, Down: Key.ARROW_DOWN, Left: Key.ARROW_LEFT, Right: Key.ARROW_RIGHT, Home: Key.HOME,
    End: Key.END, PgUp: Key.PAGE_UP, PgDn: Key.PAGE_DOWN, Ins: Key.INSERT, Del: Key.DELETE };
  const xvfb = await startXvfb();
  let server;
  let driver;
  try {
    server = await startWebKitDriver(xvfb.display, env);
    driver = await new Builder().usingServer(server.url).withCapabilities({ browserName: "MiniBrowser",
      "webkitgtk:browserOptions": { binary: kMiniBrowser, args: ["--automation"] } }).build();
    await driver.manage().setTimeouts({ script: 60000, pageLoad: kStartTimeout });
    await driver.manage().window().setRect(kViewport);
  } catch (error) {
    server?.stop();
    xvfb.stop();
    throw error;
  }
  const evaluate = async (fn, ...args) => {
    const result = await driver.executeAsyncScript(inPage(fn), ...args);
    if (result.error) throw new Error(`in the page: ${result.error}`);
    return result.value;
  };
  const waitForFunction = async (fn, { timeout }, arg) => {
    if (!await evaluate(waitingFor(fn), arg, timeout)) throw new Error(`not within ${timeout} ms: ${fn}`);
  };
  const waitForStart = () => waitForFunction(started, { timeout: kStartTimeout });
  return {
    engine: "webkit",
    errors: null,  // the driver gives no console
    pid: server.pid,  // the driver, which starts the browser and whose processes it owns
    evaluate, waitForFunction,
    async type(script) {
      for (const token of tokensOf(script)) {
        const key = typeof token === "object" ? token.char : keys[token];
        if (!key) throw new Error(`the engines' checks cannot type {${token}} in WebKit`);
        await driver.actions().sendKeys(key).perform();
      }
    },
    click: (selector) => driver.findElement(By.css(selector)).click(),
    // The driver sets the outer window: the inner size is put right by what the page measures.
    async resize(size, height) {
      const { width, height: tall } = viewportOf(size, height);
      await driver.manage().window().setRect({ width, height: tall });
      const inner = await evaluate(() => [innerWidth, innerHeight]);
      await driver.manage().window().setRect({ width: 2 * width - inner[0], height: 2 * tall - inner[1] });
    },
    screenshot: async (path) => keptShot(new Uint8Array(Buffer.from(await driver.takeScreenshot(), "base64")), path),
    async open(url) {
      await driver.get(url);
      await waitForStart();
    },
    async reload() {
      await driver.navigate().refresh();
      await waitForStart();
    },
    navigate: (url) => driver.get(url),
    // The driver saves no downloads: the bytes of the link Export clicks, read from its blob.
    async exported() {
      await evaluate(() => {
        const click = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function () {
          HTMLAnchorElement.prototype.click = click;
          window.exportedDownload = fetch(this.href).then((r) => r.arrayBuffer())
            .then((bytes) => ({ name: this.download, bytes: Array.from(new Uint8Array(bytes)) }));
        };
      });
      await driver.findElement(By.css("#export")).click();
      await waitForFunction(() => window.exportedDownload, { timeout: 20000 });
      const { name, bytes } = await evaluate(() => window.exportedDownload);
      if (name !== "ISKARN90.LOG") throw new Error(`Export names its file ${name}`);
      return Uint8Array.from(bytes);
    },
    async close() {
      await driver.quit().catch(() => {});
      server.stop();
      xvfb.stop();
    },
  };
}
