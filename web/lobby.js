// The lobby: the games in progress on the server, listed as the server sends them (at once and
// whenever they change) with their character, the screen they are on, how long their player has
// been idle and how many watch; each but this tab's own game can be watched.
import { ServerLink, socketAddress } from "./server-link.js";

// What the lobby calls a screen, in the page's words.
const kScreens = { title: "Title", menu: "Menu", land: "In the land" };

export function idleText(seconds) {
  const s = Math.max(0, Math.floor(Number(seconds) || 0));
  if (s < 60) return `${s} s`;
  if (s < 3600) return `${Math.floor(s / 60)} min`;
  return `${Math.floor(s / 3600)} h ${Math.floor((s % 3600) / 60)} min`;
}

// The lobby's lines as the page shows them; `ownGame`: this tab's game on the server, or null.
export function lobbyRows(games, ownGame = null) {
  return (Array.isArray(games) ? games : []).filter((g) => typeof g?.game === "string").map((g) => ({
    game: g.game,
    character: g.character ? String(g.character) : "(no character yet)",
    screen: kScreens[g.screen] ?? (g.screen ? String(g.screen) : "Starting"),
    idle: idleText(g.idleSeconds),
    watchers: String(Math.max(0, Math.floor(Number(g.watchers) || 0))),
    own: g.game === ownGame,
  }));
}

export class Lobby {
  // `list`: the element the rows go into (a tbody); `empty`: what shows when no game is played;
  // `onWatch(game, character)`; `ownGame()`: this tab's game's id, or null.
  constructor({ list, empty, onWatch, ownGame = () => null, page = globalThis.location?.href,
    WebSocketClass, timers }) {
    Object.assign(this, { list_: list, empty_: empty, onWatch_: onWatch, ownGame_: ownGame });
    this.games = [];
    this.link_ = null;
    this.linkOptions_ = { address: () => socketAddress(page, "ws/lobby"),
      onEvent: (event) => this.event_(event), ...(WebSocketClass && { WebSocketClass }),
      ...(timers && { timers }) };
  }

  open() {
    if (this.link_ && !this.link_.over) return;
    this.link_ = new ServerLink(this.linkOptions_);
    this.link_.start();
  }

  close() {
    this.link_?.close();
    this.link_ = null;
  }

  event_(event) {
    if (event.type !== "lobby") return;
    this.games = lobbyRows(event.games, this.ownGame_());
    this.render_();
  }

  render_() {
    const document = this.list_.ownerDocument;
    this.list_.replaceChildren(...this.games.map((row) => {
      const line = document.createElement("tr");
      for (const text of [row.character, row.screen, row.idle, row.watchers]) {
        const cell = document.createElement("td");
        cell.textContent = text;
        line.append(cell);
      }
      const action = document.createElement("td");
      if (row.own) {
        action.textContent = "Your game";
      } else {
        const watch = document.createElement("button");
        watch.textContent = "Watch";
        watch.dataset.game = row.game;
        watch.addEventListener("click", () => this.onWatch_(row.game, row.character));
        action.append(watch);
      }
      line.append(action);
      return line;
    }));
    this.empty_.hidden = this.games.length > 0;
  }
}
