// The page: puts the canvas, the speaker, the disk, the keys and the runner together, and wires
// the controls (record, export, import, start again). Each part is a module of its own.
import { ChronicleStore, Disk, kChronicleName, kDiskPath } from "./disk.js";
import { PageLocks } from "./own-lock.js";
import { keyOf } from "./keys.js";
import { Speaker } from "./audio.js";
import { Screen } from "./screen.js";
import { Host, Runner } from "./runner.js";
import { Recording, kDownloadName } from "./recording.js";
import { checkChronicle } from "./import_check.js";
import { keepSiteOffline, startApp } from "./app.js";

const $ = (id) => document.getElementById(id);

async function bytesAt(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

function download(bytes, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function say(text) {
  $("message").textContent = text;
}

async function start() {
  const [{ default: createPicture }, { default: createIskarn }, glyphs] = await Promise.all([
    import("./picture.js"), import("./iskarn.js"), bytesAt("glyphs.bin")]);
  // Compiled once: each program of the sitting is a fresh instance of it.
  // A server that does not send .wasm as application/wasm costs the compiling as it arrives.
  const compiled = fetch("iskarn.wasm").then((response) => {
    if (!response.ok) throw new Error(`iskarn.wasm: ${response.status} ${response.statusText}`);
    const copy = response.clone();
    return WebAssembly.compileStreaming(response)
      .catch(() => copy.arrayBuffer().then((bytes) => WebAssembly.compile(bytes)));
  });
  const canvas = $("screen");
  const screen = new Screen(canvas, await createPicture(), glyphs);
  const speaker = new Speaker();
  const store = new ChronicleStore();
  // Browsers give Web Locks only to secure contexts (https, or localhost); elsewhere the page's
  // own lock keeps two tabs' saves apart.
  const locks = navigator.locks ?? new PageLocks(store);
  const disk = new Disk({ store, locks, fetchText: (name) => bytesAt(name) });
  const host = new Host({ screen, speaker, disk, onTrouble: (text) => say(text) });
  const recording = new Recording();
  // index.html?record records the sitting from its start.
  recording.wanted = new URLSearchParams(location.search).has("record");
  $("record").checked = recording.wanted;
  const report = $("report");
  const runner = new Runner({
    host, createIskarn, recording, compiled,
    onReport: (line) => {
      report.textContent += line + "\n";
      report.hidden = false;
    },
    onEnd: (status) => {
      page.endStatus = status;
      $("again").hidden = false;
      $("download-recording").disabled = !recording.bytes;
      say(status === 0 ? "The game has ended." : `The game ended with status ${status}.`);
    },
    onProgram: (program) => {
      page.program = program;
      page.programs.push(program);
      $("download-recording").disabled = !recording.wanted && !recording.bytes;
    },
  });
  const page = { screen, speaker, disk, host, runner, recording, createIskarn, program: null,
    programs: [], endStatus: null, persisted: null };
  window.iskarnPage = page;
  // Ask that the browser keep the chronicle when it clears storage to make room.
  navigator.storage?.persist?.().then((persisted) => { page.persisted = persisted; });

  const controls = new Set(["BUTTON", "INPUT", "SELECT", "TEXTAREA", "A", "LABEL"]);
  document.addEventListener("keydown", (event) => {
    if (controls.has(event.target?.tagName)) return;
    const { key, take, command } = keyOf(event);
    if (take) event.preventDefault();
    if (command === "fullScreen") {
      if (document.fullscreenElement) document.exitFullscreen();
      else $("stage").requestFullscreen?.();
    }
    if (key === null) return;
    speaker.wake();
    if (runner.running) host.press(key);
  });
  // After a control was used the keys go back to the game.
  const backToGame = () => canvas.focus();

  // A sitting from a clean slate: the last one's report and ending gone. `options` as
  // runner.sitting takes them (the app's watching of a recording names its own).
  const begin = (options = {}) => {
    report.textContent = "";
    report.hidden = true;
    $("again").hidden = true;
    page.endStatus = null;
    return runner.sitting(options);
  };
  $("again").addEventListener("click", () => {
    say("");
    begin();
    backToGame();
  });

  $("record").addEventListener("change", (event) => {
    recording.wanted = event.target.checked;
    $("download-recording").disabled = !recording.wanted && !recording.bytes;
    say(recording.wanted ? "Recording from the next program on." : "Not recording from the next program on.");
    backToGame();
  });
  $("download-recording").addEventListener("click", () => {
    if (runner.module) recording.collect(runner.module.FS);
    if (recording.bytes) download(recording.bytes, kDownloadName);
    backToGame();
  });
  // A chronicle the page could not store is the one exported: the records it kept in memory.
  $("export").addEventListener("click", async () => {
    try {
      download(disk.unsaved ?? await disk.store.read(), kChronicleName);
    } catch (error) {
      say(`The chronicle cannot be read from this browser's storage: ${error?.message ?? error}`);
    }
    backToGame();
  });
  $("import").addEventListener("change", async (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const { status, reason } = await checkChronicle(createIskarn, await disk.contents(), bytes, compiled);
    if (status !== 0) {
      say(`The chronicle was not imported: ${reason || `the check ended with status ${status}`}`);
    } else {
      await disk.replaceChronicle(bytes);
      // The running program sees it too (a save reads the stored one anyway), unless it plays
      // a recording on a disk of its own.
      if (host.disk === disk) runner.module?.FS.writeFile(`${kDiskPath}/${kChronicleName}`, bytes);
      say("The chronicle was imported.");
    }
    page.lastImport = { status, reason };
    backToGame();
  });

  backToGame();
  if (!navigator.locks) {
    say("This page is not on a secure address (https, or localhost): it plays and saves, but " +
      "cannot be installed or played offline.");
  }
  keepSiteOffline();
  const watching = await startApp({ page, begin, say, fetchText: (name) => bytesAt(name) });
  if (!watching) begin();
}

start().catch((error) => {
  say(`The game cannot start: ${error.message}`);
  window.iskarnPage = { failed: String(error) };
});
