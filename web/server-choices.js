// The server's choices, offered only when the page is served by the game server (it answers
// api/server): Play here (the page's own programs, as offline), Play on the server, and the
// lobby of the games in progress, each of which can be watched. A tab that played on the server
// goes back to its game there when it is loaded again.
import { HallPanel } from "./hall-page.js";
import { offerAccountPanel } from "./account-panel.js";
import { Lobby } from "./lobby.js";
import { ScreenFeed } from "./screen-feed.js";
import { ServerGame, storedGame, tabStorage } from "./server-game.js";

const $ = (id) => document.getElementById(id);
const kAskTimeoutMs = 4000;

// Whether the page's server is the game server. Never cached, never waited for long: offline or
// on another server the page is exactly as it is without one.
export async function askServer(fetchImpl = globalThis.fetch) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), kAskTimeoutMs);
  try {
    const response = await fetchImpl("api/server", { cache: "no-store", signal: controller.signal });
    if (!response.ok) return false;
    const about = await response.json();
    return about?.server === "iskarn-server";
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

// `page`: the page's parts (screen, speaker, runner, program); `picture`: the picture module;
// `begin()`: starts a sitting of the page's own; `say(text)`. Returns { resumeStored() }:
// resolves true when this tab's game on the server was taken up again in place of a sitting.
export function offerServerPlay({ page, picture, begin, say, storage = tabStorage() }) {
  const answered = askServer();
  let feed = null;
  const backToGame = () => page.screen.canvas.focus();
  const lobbyPanel = $("lobby");

  // The page's own sitting ends first, as a closed tab would end it; a game is not left unasked.
  const leaveLocal = async (what) => {
    const inGame = page.runner.running && page.program === "ISKARN30";
    if (inGame && !confirm(`Leave the game in this page to ${what}? What is not saved is lost.`)) return false;
    if (!(await page.runner.stop())) {
      say("The game is busy (starting or saving): try again in a moment.");
      return false;
    }
    page.ending?.hide();
    return true;
  };

  const follow = (role, game, onOver) => {
    page.serverGame?.stop();
    feed ??= new ScreenFeed(picture);
    // What follows the programs' screens in the page (the touch bar's keys) follows this one too.
    const screen = { present: (cells, ...cursor) => {
      page.screen.present(cells, ...cursor);
      page.host.onPresent(cells);
    } };
    page.serverGame = new ServerGame({ role, game, feed, screen, speaker: page.speaker, storage,
      say, onOver }).start();
    page.speaker.wake();
    backToGame();
  };

  // A token the server no longer knows (its game ended while the tab was away) is forgotten by
  // the game; then a reload plays here, and the player's own choice starts a new game there.
  const playOnServer = ({ reloaded = false } = {}) => {
    const resumed = storedGame(storage) !== null;
    follow("play", null, (why) => {
      if (why !== "error" || !resumed || page.serverGame.shown) return;
      if (!reloaded) return playOnServer();
      say("The game this tab played on the server is over: playing here.");
      begin();
    });
  };

  const lobby = new Lobby({
    list: $("lobby-games"), empty: $("lobby-empty"),
    ownGame: () => storedGame(storage)?.game ?? null,
    onWatch: async (game, character) => {
      if (!(await leaveLocal("watch a game on the server"))) return;
      showLobby(false);
      follow("watch", game, (why) => {
        if (why === "stopped" || why === "ended") showLobby(true);
      });
      page.serverGame.character = character;
    },
  });
  const showLobby = (shown) => {
    lobbyPanel.hidden = !shown;
    if (shown) lobby.open();
    else lobby.close();
  };
  page.lobby = lobby;

  answered.then((served) => {
    page.serverOffered = served;
    if (!served) return;
    $("server-choices").hidden = false;
    offerAccountPanel({ say });
    $("play-here").addEventListener("click", () => {
      if (page.serverGame?.active || !page.runner.running) begin();
      backToGame();
    });
    $("play-server").addEventListener("click", async () => {
      if (page.serverGame?.active && page.serverGame.role === "play") return backToGame();
      if (await leaveLocal("play on the server")) playOnServer();
    });
    $("lobby-toggle").addEventListener("click", () => showLobby(lobbyPanel.hidden));
    $("lobby-close").addEventListener("click", () => {
      showLobby(false);
      backToGame();
    });
    // The hall of fame: a row's recording is watched as a file picked with Watch recording is.
    const hall = new HallPanel({ list: $("hall-rows"), empty: $("hall-empty"),
      typeChoice: $("hall-type"), playerField: $("hall-player"), previous: $("hall-previous"),
      next: $("hall-next"), say, onWatch: async (bytes, name) => {
        if (await page.app?.watch(bytes, name)) $("hall").hidden = true;
      } });
    page.hall = hall;
    $("hall-toggle").addEventListener("click", () => {
      $("hall").hidden = !$("hall").hidden;
      if (!$("hall").hidden) hall.load(0);
    });
    $("hall-close").addEventListener("click", () => {
      $("hall").hidden = true;
      backToGame();
    });
  });

  return {
    resumeStored: async () => {
      if (!storedGame(storage) || !(await answered)) return false;
      playOnServer({ reloaded: true });
      return true;
    },
  };
}
