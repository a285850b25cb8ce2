// The page as an app: kept for offline play, with the touch screen's key bar, the watching of
// recordings, the question before a game in play is left, and the keys handed back to the game
// after each control. main.js calls startApp once its parts are up; each job is a module of its
// own.
import { askBeforeLeaving, losesAGame } from "./leaving.js";
import { keepSiteOffline } from "./offline.js";
import { foldBar } from "./bar-fold.js";
import { buildTouchBar, wantsTouchBar } from "./touch-keys.js";
import { kSpeeds, replaySitting, watchNotice, watchedAddress } from "./watching.js";

const $ = (id) => document.getElementById(id);

// The speeds a recording plays at, as the programs take them.
const kSlowest = 0.1;
const kFastest = 1000;

// The speed the address asks for (?speed=X; none: 1) as { speed, refused }: a speed no recording
// plays at is refused (its text), and the speed is then 1.
function speedOf(location) {
  const text = new URLSearchParams(location.search).get("speed");
  const asked = text === null || text === "" ? 1 : Number(text);
  return asked >= kSlowest && asked <= kFastest ? { speed: asked, refused: null } : { speed: 1, refused: text };
}

// `page`: the page's parts (host, runner, speaker); `begin(options)`: starts a sitting as the
// page does (options for runner.sitting: program, env, disk, recording, preRun); `say(text)`:
// the page's message line; `fetchText(name)`: the bytes of a shipped text.
export function startApp({ page, begin, say, fetchText }) {
  const app = { watching: null, touchBar: false };
  page.app = app;

  if (wantsTouchBar(location, matchMedia)) {
    app.touchBar = true;
    document.body.classList.add("touch");
    $("touch-keys").hidden = false;
    $("typing").hidden = false;
    const touchBar = buildTouchBar($("touch-keys"), $("typing"), {
      deliver: (key) => page.press(key),
      gesture: () => page.speaker.wake(),
    });
    page.host.onPresent = (cells) => touchBar.follow(cells);
    foldBar($("bar"), $("bar-menu"));
  }

  // Browsers that offer to install a site as an app (Chromium's) let the page offer it too;
  // elsewhere the browser's own menu does it (Safari: Share, Add to Home Screen).
  addEventListener("beforeinstallprompt", (event) => {
    event.preventDefault();
    const button = $("install");
    button.hidden = false;
    button.onclick = async () => {
      button.hidden = true;
      await event.prompt();
      page.screen.canvas.focus();
    };
  });

  const backToGame = () => page.screen.canvas.focus();
  // The program (its number among those the page has started) the player typed in since the
  // last save: a game there holds something to lose.
  let typedIn = null;
  const press = page.press;
  page.press = (key) => {
    if (page.runner.running) typedIn = page.programs.length;
    press(key);
  };
  page.host.onSaved = () => { typedIn = null; };
  const inGame = () => losesAGame({ running: page.runner.running, program: page.program,
    watched: page.watched, typedSinceSave: typedIn === page.programs.length });
  askBeforeLeaving(window, inGame);
  // The licence opens in a tab of its own; back here, the keys are the game's again.
  $("licence").addEventListener("click", backToGame);

  // A watched replay says how it stands: in the bar, and, paused or at its end, over the stage.
  const watchState = $("watch-state");
  page.host.onReplayState = (state) => {
    if (page.watched === null) return;
    const { message, label } = watchNotice(page.watched, state);
    say(message);
    watchState.textContent = label ?? "";
    watchState.hidden = label === null;
  };

  const speedChoice = $("watch-speed");
  speedChoice.addEventListener("change", backToGame);
  for (const speed of kSpeeds) speedChoice.append(new Option(`${speed}×`, String(speed)));
  // A speed out of range is refused here, in the page's words, rather than by the programs; the
  // choice shows the speed a recording then plays at.
  const { speed, refused } = speedOf(location);
  if (!kSpeeds.includes(speed)) speedChoice.append(new Option(`${speed}×`, String(speed)));
  speedChoice.value = String(speed);
  const speedRefusal = refused === null ? null : `the speed ${JSON.stringify(refused)} is not one ` +
    `a recording plays at (from ${kSlowest} to ${kFastest} times its pace)`;

  // Ends the running sitting and watches `bytes` in its place.
  const watch = async (bytes, name) => {
    let sitting;
    try {
      sitting = replaySitting(bytes, { name, speed: Number(speedChoice.value), fetchText });
    } catch (error) {
      say(`The recording cannot be watched: ${error.message}.`);
      return false;
    }
    // The sitting in progress ends, as a closed tab would end it; a game is not left unasked.
    if (inGame() && !confirm("Leave the game to watch the recording? What is not saved is lost.")) {
      return false;
    }
    if (!(await page.runner.stop())) {
      say("The game is busy (starting or saving): watch the recording in a moment.");
      return false;
    }
    app.watching = { name, status: null };
    say(watchNotice(name, "playing").message);
    begin(sitting).then((status) => {
      app.watching.status = status;
    });
    return true;
  };
  app.watch = watch;

  const watchFile = async (file) => {
    if (file) watch(new Uint8Array(await file.arrayBuffer()), file.name);
  };
  $("watch").addEventListener("change", (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    watchFile(file);
    page.screen.canvas.focus();
  });
  addEventListener("dragover", (event) => event.preventDefault());
  addEventListener("drop", (event) => {
    event.preventDefault();
    watchFile(event.dataTransfer?.files?.[0]);
  });

  // A recording the address names is watched in place of a sitting of the page's own.
  let address = null;
  try {
    address = watchedAddress(location);
  } catch (error) {
    say(`The recording cannot be watched: ${error.message}.`);
  }
  if (speedRefusal) {
    say(address ? `The recording cannot be watched: ${speedRefusal}.` :
      `The address's speed is refused: ${speedRefusal}; recordings play at 1×.`);
    return Promise.resolve(false);
  }
  if (address) {
    return fetch(address).then(async (response) => {
      if (!response.ok) throw new Error(`${address}: ${response.status} ${response.statusText}`);
      const name = decodeURIComponent(new URL(address).pathname.split("/").pop());
      return watch(new Uint8Array(await response.arrayBuffer()), name);
    }).catch((error) => {
      say(`The recording cannot be watched: ${error.message}.`);
      return false;
    });
  }
  return Promise.resolve(false);
}

export { keepSiteOffline };
