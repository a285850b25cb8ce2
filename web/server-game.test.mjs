// A game on the server in the page: the token kept in the tab's storage and offered again after
// a drop, the feed's screens and sound passed to the canvas and the speaker, the keys sent, and
// the endings (taken over, ended, an unknown token, a watcher's Esc).
import assert from "node:assert/strict";
import { test } from "node:test";
import { ServerGame, kTokenKey, storedGame } from "./server-game.js";

class FakeSocket {
  static made = [];
  constructor(url) { this.url = url; this.sent = []; this.readyState = 0; FakeSocket.made.push(this); }
  send(data) { this.sent.push(data); }
  close() { this.readyState = 3; }
  open() { this.readyState = 1; this.onopen(); }
  text(object) { this.onmessage({ data: JSON.stringify(object) }); }
  bytes(list) { this.onmessage({ data: new Uint8Array(list).buffer }); }
  drop() { this.readyState = 3; this.onclose(); }
}

function memoryStorage() {
  const map = new Map();
  return { getItem: (k) => map.get(k) ?? null, setItem: (k, v) => map.set(k, String(v)),
    removeItem: (k) => map.delete(k), map };
}

// A feed whose answers the test sets: the bytes' first byte picks one.
function fakeFeed(answers) {
  return { restarts: 0, restart() { this.restarts += 1; }, feed: (bytes) => answers[bytes[0]],
    keyMessage: (text) => (text.length === 1 ? new Uint8Array([66, 1, 0, text.charCodeAt(0)]) : null) };
}

function setUp({ role = "play", game = null, storage = memoryStorage(), answers = {} } = {}) {
  FakeSocket.made = [];
  const log = [];
  const timers = { set: (f) => { log.push("retry"); timers.next = f; return 1; }, clear: () => {} };
  const screen = { present: (cells, row, col, shown) => log.push(["present", cells[0], row, col, shown]) };
  const speaker = { play: (entries) => log.push(["play", entries.length]), stop: () => log.push("stop") };
  const said = [];
  const overs = [];
  const served = new ServerGame({ role, game, feed: fakeFeed(answers), screen, speaker, storage,
    say: (text) => said.push(text), onOver: (why) => overs.push(why), page: "http://h/",
    WebSocketClass: FakeSocket, timers }).start();
  return { served, storage, log, said, overs, timers, socket: () => FakeSocket.made.at(-1) };
}

const kFed = { presented: false, stop: false, entries: [], failed: false, error: "", cells: null, cursor: null };

test("a new game's token is kept for the tab and offered again after a drop, the game's screen redrawn", () => {
  const answers = { 2: { ...kFed, presented: true, cells: [65], cursor: { row: 3, col: 4, shown: true } },
    3: { ...kFed, stop: true, entries: [{ hz: 440, samples: 10 }] } };
  const { served, storage, log, timers, socket, said } = setUp({ answers });
  socket().open();
  assert.deepEqual(socket().sent, ['{"start":true}']);
  socket().text({ type: "game", game: "g7", token: "secret-token" });
  assert.deepEqual(storedGame(storage), { game: "g7", token: "secret-token" });
  socket().bytes([2]);
  socket().bytes([3]);
  assert.deepEqual(log, [["present", 65, 3, 4, true], "stop", ["play", 1]]);
  served.press("a");
  served.press("\x00H\x00");  // no key text: nothing sent
  assert.deepEqual(socket().sent.slice(1).map((b) => [...b]), [[66, 1, 0, 97]]);

  socket().drop();
  assert.match(said.at(-1), /reconnecting/);
  timers.next();
  socket().open();
  assert.deepEqual(socket().sent, ['{"resume":"secret-token"}']);
  socket().text({ type: "game", game: "g7", token: "secret-token" });
  assert.match(said.at(-1), /Back in the game/);
  assert.ok(!said.some((text) => text.includes("secret-token")), "the token is never shown");
});

test("the endings: taken over keeps the token, ended and an unknown token forget it", () => {
  const cases = [
    { event: { type: "taken-over" }, why: "taken-over", kept: true, said: /taken over/ },
    { event: { type: "ended" }, why: "ended", kept: false, said: /has ended/ },
    { event: { type: "error", text: "No game in progress has this token." }, why: "error", kept: false,
      said: /No game in progress/ },
  ];
  for (const c of cases) {
    const storage = memoryStorage();
    storage.setItem(kTokenKey, JSON.stringify({ game: "g1", token: "t1" }));
    const { served, log, overs, said, socket } = setUp({ storage });
    socket().open();
    assert.deepEqual(socket().sent, ['{"resume":"t1"}']);
    socket().text(c.event);
    assert.deepEqual(overs, [c.why]);
    assert.equal(storedGame(storage) !== null, c.kept, c.why);
    assert.match(said.at(-1), c.said);
    assert.ok(log.includes("stop"), "the sound stops");
    assert.equal(served.active, false);
    socket().drop();
    assert.ok(!log.includes("retry"), `${c.why}: no reconnection`);
  }
});

test("a watcher sends nothing, and its Esc stops watching here", () => {
  const { served, overs, socket } = setUp({ role: "watch", game: "g 2" });
  assert.equal(socket().url, "ws://h/ws/watch?game=g%202");
  socket().open();
  socket().text({ type: "watching", game: "g 2" });
  served.press("a");
  served.press("\r");
  assert.deepEqual(socket().sent, []);
  served.press("\x1b");
  assert.deepEqual(overs, ["stopped"]);
  assert.equal(socket().readyState, 3);
});

test("a stored game that is not a game's is no stored game", () => {
  for (const text of ["{", '{"token":5,"game":"g"}', "null"]) {
    const storage = memoryStorage();
    storage.setItem(kTokenKey, text);
    assert.equal(storedGame(storage), null, text);
  }
});
