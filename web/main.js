// The page: puts the canvas, the speaker, the disk, the keys and the runner together, and wires
// the controls (record, export, import and its undo) and the end of a sitting. Each part is a
// module of its own.
import { ChronicleStore, Disk, kChronicleName, kDiskPath } from "./disk.js";
import { PageLocks } from "./own-lock.js";
import { keyOf } from "./keys.js";
import { Speaker } from "./audio.js";
import { Screen } from "./screen.js";
import { Host, Runner } from "./runner.js";
import { Recording, kDownloadName, recordingNotice } from "./recording.js";
import { Ending, endingWords } from "./ending.js";
import { checkChronicle } from "./import_check.js";
import { judgeImport, records, replaceQuestion } from "./chronicle_import.js";
import { recordCount } from "./chronicle_rules.js";
import { keepSiteOffline, startApp } from "./app.js";
import { offerServerPlay } from "./server-choices.js";

const $ = (id) => document.getElementById(id);

// A file of the site: the first time, the answer boot.js asked for as the page began (each
// answer can be read once); a fetch of its own after that.
function siteFile(name) {
  const early = window.iskarnDownloads?.get(name);
  if (!early) return fetch(name);
  window.iskarnDownloads.delete(name);
  return early;
}

async function bytesAt(url) {
  const response = await siteFile(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

// The WebAssembly module `name`, compiled as it arrives (from a server that does not send .wasm
// as application/wasm, once it has arrived).
function compiledFile(name) {
  return siteFile(name).then((response) => {
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    const copy = response.clone();
    return WebAssembly.compileStreaming(response)
      .catch(() => copy.arrayBuffer().then((bytes) => WebAssembly.compile(bytes)));
  });
}

// The picture module, instantiated from the picture.wasm that boot.js asked for.
function pictureFrom(createPicture) {
  return new Promise((resolve, reject) => {
    createPicture({
      instantiateWasm: (imports, receiveInstance) => {
        compiledFile("picture.wasm").then((module) => WebAssembly.instantiate(module, imports))
          .then((instance) => receiveInstance(instance), reject);
        return {};
      },
    }).then(resolve, reject);
  });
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
  const compiled = compiledFile("iskarn.wasm");
  const canvas = $("screen");
  const picture = await pictureFrom(createPicture);
  const screen = new Screen(canvas, picture, glyphs);
  const speaker = new Speaker();
  const store = new ChronicleStore();
  // Browsers give Web Locks only to secure contexts (https, or localhost); elsewhere the page's
  // own lock keeps two tabs' saves apart.
  const locks = navigator.locks ?? new PageLocks(store);
  const disk = new Disk({ store, locks, fetchText: (name) => bytesAt(name) });
  // Once the chronicle holds a save of the player's, the page asks that the browser keep it when
  // it clears storage to make room: asked at the start, some browsers would put a question to a
  // player who has not done anything yet.
  const keepStorage = () => {
    if (page.persisted !== null) return;
    page.persisted = "asked";
    navigator.storage?.persist?.().then((persisted) => { page.persisted = persisted; }, () => {});
  };
  const host = new Host({ screen, speaker, disk, onTrouble: (text) => say(text), onStored: keepStorage });
  const recording = new Recording();
  // index.html?record records the sitting from its start.
  recording.wanted = new URLSearchParams(location.search).has("record");
  $("record").checked = recording.wanted;
  // Download is offered once a program has begun recording: before, there is nothing to save.
  const offerDownload = () => { $("download-recording").disabled = !recording.bytes; };
  // Record was ticked while a program ran unrecorded: the player hears when recording begins.
  let recordingAwaited = false;
  const runner = new Runner({
    host, createIskarn, recording, compiled,
    // A watched recording's programs report on the recording's bytes (a damaged one's, as they
    // are): the page says what happened in its own words instead, at the end, and keeps their
    // lines in page.watchReport for whoever looks into the page.
    onReport: (line) => {
      if (page.watched === null) ending.addReport(line);
      else page.watchReport.push(line);
    },
    onEnd: (status) => {
      page.endStatus = status;
      offerDownload();
      $("watch-state").hidden = true;
      const words = endingWords({ status, watched: page.watched, replayState: host.replayState });
      ending.show(words);
      say(words);
    },
    onProgram: (program) => {
      page.program = program;
      page.programs.push(program);
      offerDownload();
      if (recordingAwaited && page.watched === null && recording.recordsNow) {
        recordingAwaited = false;
        say("Recording has begun: Download recording saves it at any moment.");
      }
    },
  });
  const page = { screen, speaker, disk, host, runner, recording, createIskarn, program: null,
    programs: [], endStatus: null, persisted: null, watched: null, watchReport: [], serverGame: null };
  window.iskarnPage = page;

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
    page.press(key);
  });
  // After a control was used the keys go back to the game.
  const backToGame = () => canvas.focus();

  // A sitting from a clean slate: the last one's report and ending gone. `options` as
  // runner.sitting takes them (the app's watching of a recording names its own, and `watched`).
  const begin = (options = {}) => {
    page.serverGame?.stop();
    ending.hide();
    $("watch-state").hidden = true;
    page.endStatus = null;
    page.watched = options.watched ?? null;
    page.watchReport = [];
    const over = runner.sitting(options);
    offerDownload();
    return over;
  };
  const ending = new Ending({ panel: $("ending"), words: $("ending-words"), report: $("report"),
    again: $("again"), restart: () => {
      say("");
      begin();
      backToGame();
    } });
  page.ending = ending;
  // A key of the keyboard's or the touch bar's: the game's on the server while one is shown, the
  // running program's, or, once the sitting has ended, Enter starts again.
  page.press = (key) => {
    if (page.serverGame?.active) page.serverGame.press(key);
    else if (runner.running) host.press(key);
    else ending.pressWhileEnded(key);
  };

  // The player's own sitting runs (not a watched recording, which records nothing).
  const ownSitting = () => runner.running && page.watched === null;
  $("record").addEventListener("change", (event) => {
    recording.wanted = event.target.checked;
    const recordsNow = ownSitting() && recording.recordsNow;
    recordingAwaited = recording.wanted && ownSitting() && !recordsNow;
    say(recordingNotice({ wanted: recording.wanted, running: ownSitting(), program: page.program,
      recordsNow, hasBytes: !!recording.bytes }));
    backToGame();
  });
  $("download-recording").addEventListener("click", () => {
    if (runner.module && ownSitting()) recording.collect(runner.module.FS);
    if (recording.bytes) {
      download(recording.bytes, kDownloadName);
      say(`The recording was downloaded as ${kDownloadName}: Watch recording plays it.`);
    }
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
  // The running program sees a new chronicle too (a save reads the stored one anyway), unless
  // it plays a recording on a disk of its own.
  const replaceChronicle = async (bytes) => {
    await disk.replaceChronicle(bytes);
    if (host.disk === disk) runner.module?.FS.writeFile(`${kDiskPath}/${kChronicleName}`, bytes);
  };
  // The chronicle an import replaced, until Undo puts it back or another import comes.
  let replaced = null;
  const undo = $("undo-import");
  $("import").addEventListener("change", async (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    if (!file) return;
    const outcome = (status, reason, message) => {
      say(message);
      page.lastImport = { status, reason, message };
      backToGame();
    };
    // A recording replays from the chronicle it began with: one changed under it would not
    // replay to the same end.
    if (runner.running && recording.bytes) {
      return outcome(1, "recording", `The chronicle was not imported from ${file.name}: this game ` +
        "is being recorded, and its recording would no longer replay as it was played. Import it " +
        "once the game has ended.");
    }
    const { bytes, refusal, reason } = await judgeImport(file, async (read) =>
      checkChronicle(createIskarn, await disk.contents(), read, compiled));
    if (refusal) return outcome(1, reason, `The chronicle was not imported from ${file.name}: ${refusal}.`);
    const stored = await disk.store.read();
    const question = replaceQuestion(stored, bytes, file.name);
    if (question && !confirm(question)) {
      return outcome(1, "not replaced", `The chronicle was not imported from ${file.name}: it is kept as it was.`);
    }
    try {
      await replaceChronicle(bytes);
    } catch (error) {
      return outcome(1, "not stored", `The chronicle was not imported from ${file.name}: this ` +
        `browser would not store it (${error?.message ?? error}); the chronicle is kept as it was.`);
    }
    replaced = { previous: stored, imported: bytes };
    undo.hidden = false;
    outcome(0, "", `The chronicle was imported from ${file.name} (${records(recordCount(bytes))}).`);
  });
  const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);
  undo.addEventListener("click", async () => {
    if (!replaced) return;
    const { previous, imported } = replaced;
    // A game saved since the import changed the chronicle: putting the old one back would lose
    // that record, unless the player says so.
    const now = await disk.store.read().catch(() => null);
    if (now && !sameBytes(now, imported) && !confirm("A game has been saved since the import. " +
      `Put back the chronicle from before the import (${records(recordCount(previous))}) all the same? ` +
      "The records saved since are then lost.")) {
      say("The chronicle is kept as it is; Export downloads it.");
      backToGame();
      return;
    }
    try {
      await replaceChronicle(previous);
    } catch (error) {
      say(`The chronicle before the import could not be put back: ${error?.message ?? error}`);
      backToGame();
      return;
    }
    replaced = null;
    undo.hidden = true;
    say(`The chronicle before the import is back (${records(recordCount(previous))}).`);
    backToGame();
  });

  backToGame();
  if (!navigator.locks) {
    say("This page is not on a secure address (https or localhost): it cannot be kept offline.");
  }
  keepSiteOffline();
  const server = offerServerPlay({ page, picture, begin, say });
  const watching = await startApp({ page, begin, say, fetchText: (name) => bytesAt(name) });
  if (!watching && !(await server.resumeStored())) begin();
}

start().catch((error) => {
  say(`The game cannot start: ${error.message}`);
  window.iskarnPage = { failed: String(error) };
});
