// A game on the server, played or watched in the page: its link (reconnected after a drop), the
// feed that turns the server's bytes into the screen and the sound, the keys sent back, and what
// the page tells the player as the game goes on, is taken over or ends.
//
// The game's token is kept in sessionStorage: it lives as long as the tab does, through a reload
// or a dropped connection, and another tab of the site does not pick it up and take the game
// over unasked. It is a secret: it is sent to the server alone, never shown or logged.
import { ServerLink, instancePath, socketAddress } from "./server-link.js";

export const kTokenKey = "iskarn-server-game";
const kEsc = "\x1b";

// The tab's session storage, or where storage is refused (a sandboxed frame, storage switched
// off), a store that lasts as long as the page.
export function tabStorage() {
  try {
    const storage = globalThis.sessionStorage;
    if (storage) return storage;
  } catch {
    // refused: below
  }
  const kept = new Map();
  return { getItem: (key) => kept.get(key) ?? null, setItem: (key, value) => kept.set(key, String(value)),
    removeItem: (key) => kept.delete(key) };
}

// The stored game of this tab: { game, token }, or null.
export function storedGame(storage) {
  try {
    const kept = JSON.parse(storage.getItem(kTokenKey) ?? "null");
    return typeof kept?.token === "string" && typeof kept?.game === "string" ? kept : null;
  } catch {
    return null;
  }
}

export function forgetGame(storage) {
  storage.removeItem(kTokenKey);
}

export class ServerGame {
  // `role`: "play" or "watch"; `game`: the watched game's id; `feed`: a ScreenFeed; `screen`,
  // `speaker`: the page's; `say(text)`: the page's message line; `onOver(why)`: the game is over
  // for this page ("ended", "taken-over", "error", "stopped"). `page`: the page's address.
  constructor({ role, game = null, feed, screen, speaker, storage, say, onOver = () => {},
    page = globalThis.location?.href, WebSocketClass, timers }) {
    Object.assign(this, { role, game, feed_: feed, screen_: screen, speaker_: speaker,
      storage_: storage, say_: say, onOver_: onOver });
    this.character = "";
    this.active = true;
    this.shown = false;  // a screen of this game's is on the canvas
    const path = role === "play" ? "ws/play" : `ws/watch?game=${encodeURIComponent(game)}`;
    this.link_ = new ServerLink({
      // A player goes straight to the instance that runs the game, once it is known.
      address: (instance) =>
        socketAddress(page, role === "play" ? instancePath(path, instance) : path),
      opening: () => this.opening_(),
      onBytes: (bytes) => this.bytes_(bytes),
      onEvent: (event) => this.event_(event),
      onState: (state) => this.state_(state),
      ...(WebSocketClass && { WebSocketClass }), ...(timers && { timers }),
    });
  }

  start() {
    this.link_.start();
    return this;
  }

  // The player leaves the game here (Play here, another game): the server keeps it for its
  // grace period, and this tab's token with it.
  stop() {
    if (!this.active) return;
    this.active = false;
    this.link_.close();
    this.speaker_.stop();
  }

  // A key of the page's: sent while playing; a watcher's Esc stops watching.
  press(key) {
    if (!this.active) return;
    if (this.role === "watch") {
      if (key === kEsc) this.over_("stopped", "Stopped watching.");
      return;
    }
    const message = this.feed_.keyMessage(key);
    if (message) this.link_.send(message);
  }

  opening_() {
    this.feed_.restart();
    if (this.role !== "play") return null;
    const kept = storedGame(this.storage_);
    return JSON.stringify(kept ? { resume: kept.token } : { start: true });
  }

  bytes_(bytes) {
    const fed = this.feed_.feed(bytes);
    if (fed.presented) {
      this.screen_.present(fed.cells, fed.cursor.row, fed.cursor.col, fed.cursor.shown);
      this.shown = true;
    }
    if (fed.stop) this.speaker_.stop();
    if (fed.entries.length) this.speaker_.play(fed.entries);
    if (fed.failed) {
      this.over_("error", `The page cannot read what the server sent (${fed.error}).`);
    }
  }

  event_(event) {
    switch (event.type) {
      case "game":
        this.game = event.game;
        this.storage_.setItem(kTokenKey, JSON.stringify({ game: event.game, token: event.token }));
        this.say_(this.shown ? "Back in the game on the server." : "Playing on the server.");
        break;
      case "watching":
        this.say_("Watching a game on the server: Esc stops watching.");
        break;
      case "closing":
        this.say_("The server is restarting: the page reconnects to the game when it is back.");
        break;
      case "taken-over":
        this.over_("taken-over", "This game is now played in another window: it was taken over there.");
        break;
      case "ended":
        if (this.role === "play") forgetGame(this.storage_);
        this.over_("ended", this.role === "play" ? "The game on the server has ended." :
          "The game you watched has ended.");
        break;
      case "error":
        // A token the server no longer knows (its game ended while the player was away) is
        // forgotten with it.
        if (this.role === "play") forgetGame(this.storage_);
        this.over_("error", `The server says: ${event.text ?? "something went wrong"}`);
        break;
      default:
        break;
    }
  }

  state_(state) {
    if (state === "waiting" && this.active) {
      this.say_("The connection to the server was lost: reconnecting…");
    }
  }

  over_(why, text) {
    if (!this.active) return;
    this.active = false;
    this.link_.close();
    this.speaker_.stop();
    this.say_(text);
    this.onOver_(why);
  }
}
