// The hall of fame of the server's players: the characters of every account's games by rating
// (the columns of the game's chronicle screen, and the player), filtered by character type and by
// player, a page at a time; each row's recording can be watched in the page or downloaded. A
// player's own nine stay the game's chronicle screen. Games played without logging in are not in
// the hall.
export const kHallPage = 20;
export const kTypes = ["WIZARD", "THINKER", "BARBARIAN", "WARRIOR", "DRUID", "PEASANT"];

// The address of a page of the hall.
export function hallQuery({ type = "", player = "", offset = 0, limit = kHallPage } = {}) {
  const query = new URLSearchParams();
  if (type) query.set("type", type);
  if (player) query.set("player", player);
  query.set("limit", String(limit));
  query.set("offset", String(offset));
  return `api/hall?${query}`;
}

const whole = (value) => String(Math.max(0, Math.round(Number(value) || 0)));

// The hall's rows as the page shows them; rows without an id are left out.
export function hallRows(rows) {
  return (Array.isArray(rows) ? rows : []).filter((r) => Number.isSafeInteger(r?.id) && r.id > 0)
    .map((r) => ({
      id: r.id,
      name: String(r.name ?? ""),
      type: String(r.type ?? ""),
      rating: whole(r.rating),
      turns: whole(r.turns),
      gold: whole(r.gold),
      experience: whole(r.experience),
      fate: r.alive ? "Alive" : `Dead: ${String(r.cause ?? "").trim() || "?"}`,
      player: String(r.player ?? ""),
      recording: `api/hall/${r.id}/recording`,
    }));
}

export class HallPanel {
  // `table`: the tbody the rows go into; `onWatch(bytes, name)`: watches a recording;
  // `say(text)`; the filters and the paging buttons as elements.
  constructor({ list, empty, typeChoice, playerField, previous, next, onWatch, say,
    fetchImpl = (...args) => globalThis.fetch(...args) }) {
    Object.assign(this, { list_: list, empty_: empty, typeChoice_: typeChoice,
      playerField_: playerField, previous_: previous, next_: next, onWatch_: onWatch, say_: say,
      fetch_: fetchImpl });
    this.offset = 0;
    this.rows = [];
    for (const type of kTypes) typeChoice.append(new Option(type, type));
    typeChoice.addEventListener("change", () => this.load(0));
    playerField.addEventListener("change", () => this.load(0));
    previous.addEventListener("click", () => this.load(Math.max(0, this.offset - kHallPage)));
    next.addEventListener("click", () => this.load(this.offset + kHallPage));
  }

  filters_() {
    return { type: this.typeChoice_.value, player: this.playerField_.value.trim() };
  }

  // Shows the page of the hall from `offset`.
  async load(offset = this.offset) {
    let answer;
    try {
      const response = await this.fetch_(hallQuery({ ...this.filters_(), offset }),
        { cache: "no-store" });
      if (!response.ok) throw new Error(`the server answered ${response.status}`);
      answer = await response.json();
    } catch (error) {
      this.say_(`The hall of fame cannot be shown: ${error.message}.`);
      return;
    }
    this.offset = offset;
    this.rows = hallRows(answer.rows);
    this.previous_.disabled = offset === 0;
    this.next_.disabled = !answer.more;
    this.render_();
  }

  // Players named in the hall are links: a click shows that player's characters.
  byPlayer(player) {
    this.playerField_.value = player;
    this.load(0);
  }

  async watch_(row) {
    try {
      const response = await this.fetch_(row.recording);
      if (!response.ok) throw new Error(`the server answered ${response.status}`);
      this.onWatch_(new Uint8Array(await response.arrayBuffer()), `${row.name}'s game`);
    } catch (error) {
      this.say_(`The recording cannot be fetched: ${error.message}.`);
    }
  }

  render_() {
    const document = this.list_.ownerDocument;
    this.list_.replaceChildren(...this.rows.map((row, i) => {
      const line = document.createElement("tr");
      line.dataset.hallId = String(row.id);
      const texts = [String(this.offset + i + 1), row.name, row.type, row.rating, row.turns,
        row.gold, row.experience, row.fate];
      for (const text of texts) {
        const cell = document.createElement("td");
        cell.textContent = text;
        line.append(cell);
      }
      const player = document.createElement("td");
      const playerLink = document.createElement("button");
      playerLink.className = "hall-player";
      playerLink.textContent = row.player;
      playerLink.title = `Only ${row.player}'s characters`;
      playerLink.addEventListener("click", () => this.byPlayer(row.player));
      player.append(playerLink);
      const actions = document.createElement("td");
      const watch = document.createElement("button");
      watch.textContent = "Watch";
      watch.className = "hall-watch";
      watch.addEventListener("click", () => this.watch_(row));
      const download = document.createElement("a");
      download.textContent = "Download";
      download.className = "hall-download";
      download.href = row.recording;
      download.download = `iskarn-hall-${row.id}.rec`;
      actions.append(watch, " ", download);
      line.append(player, actions);
      return line;
    }));
    this.empty_.hidden = this.rows.length > 0;
  }
}
