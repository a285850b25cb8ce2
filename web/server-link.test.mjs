// The server link: the first message once open, events and bytes handed on, reconnection after
// a drop with a growing pause that a heard connection resets, and no reconnection after the
// server's last word or close().
import assert from "node:assert/strict";
import { test } from "node:test";
import { ServerLink, instancePath, kLongestRetryMs, retryDelay, socketAddress } from "./server-link.js";

class FakeSocket {
  static made = [];
  constructor(url) {
    this.url = url;
    this.sent = [];
    this.readyState = 0;
    FakeSocket.made.push(this);
  }
  send(data) { this.sent.push(data); }
  close() { this.readyState = 3; this.closed = true; }
  open() { this.readyState = 1; this.onopen(); }
  text(object) { this.onmessage({ data: JSON.stringify(object) }); }
  drop() { this.readyState = 3; this.onclose(); }
}

function fakeTimers() {
  const pending = [];
  return { pending, set: (f, ms) => { pending.push({ f, ms }); return pending.length; },
    clear: (id) => { pending[id - 1].cleared = true; },
    runNext() { const t = pending.find((p) => !p.done && !p.cleared); t.done = true; t.f(); return t.ms; } };
}

function makeLink(options = {}) {
  FakeSocket.made = [];
  const timers = fakeTimers();
  const seen = { events: [], bytes: [], states: [] };
  const link = new ServerLink({ address: () => "ws://h/ws/play", opening: () => '{"start":true}',
    onEvent: (e) => seen.events.push(e.type), onBytes: (b) => seen.bytes.push([...b]),
    onState: (s) => seen.states.push(s), WebSocketClass: FakeSocket, timers, ...options });
  link.start();
  return { link, timers, seen, socket: () => FakeSocket.made.at(-1) };
}

test("the pause before a reconnection doubles from half a second up to its longest", () => {
  assert.deepEqual([0, 1, 2, 3].map(retryDelay), [500, 1000, 2000, 4000]);
  assert.equal(retryDelay(50), kLongestRetryMs);
});

test("the endpoint's address lies beside the page, ws or wss as the page is served", () => {
  assert.equal(socketAddress("http://h:8/index.html?x#y", "ws/play"), "ws://h:8/ws/play");
  assert.equal(socketAddress("https://h/games/", "ws/watch?game=ab"), "wss://h/games/ws/watch?game=ab");
});

test("the first message goes once open; events and bytes are handed on; keys wait for an open socket", () => {
  const { link, seen, socket } = makeLink();
  assert.equal(link.send(new Uint8Array([66, 1, 0, 65])), false);
  socket().open();
  assert.deepEqual(socket().sent, ['{"start":true}']);
  socket().text({ type: "game", game: "g1", token: "t" });
  socket().onmessage({ data: new Uint8Array([2, 3, 0, 1, 1, 0]).buffer });
  socket().onmessage({ data: "not json" });
  assert.deepEqual(seen.events, ["game"]);
  assert.deepEqual(seen.bytes, [[2, 3, 0, 1, 1, 0]]);
  assert.equal(link.send(new Uint8Array([66, 1, 0, 65])), true);
  assert.equal(socket().binaryType, "arraybuffer");
});

test("drops reconnect with a growing pause, reset once a connection is heard", () => {
  const { timers, seen, socket } = makeLink();
  socket().drop();
  assert.equal(timers.runNext(), 500);
  socket().drop();
  assert.equal(timers.runNext(), 1000);
  socket().open();
  socket().text({ type: "game", game: "g1", token: "t" });
  socket().drop();
  assert.equal(timers.runNext(), 500);
  assert.equal(FakeSocket.made.length, 4);
  assert.deepEqual(seen.states.filter((s) => s === "waiting").length, 3);
});

test("the server's last word and close() end the link: no reconnection follows", () => {
  for (const last of ["taken-over", "ended", "error"]) {
    const { link, timers, seen, socket } = makeLink();
    socket().open();
    socket().text({ type: last });
    assert.ok(socket().closed, last);
    assert.ok(link.over, last);
    assert.deepEqual(seen.events, [last]);
    assert.equal(timers.pending.length, 0, last);
  }
  const { link, timers, socket } = makeLink();
  socket().drop();
  link.close();
  assert.ok(timers.pending[0].cleared);
  // A server going down is no last word: its games come back with it.
  const closing = makeLink();
  closing.socket().open();
  closing.socket().text({ type: "closing" });
  closing.socket().drop();
  assert.equal(closing.timers.pending.length, 1);
  assert.equal(link.over, true);
});

test("among instances, the link goes to the one the server names, and back to any when it is gone", () => {
  const { socket, timers } = makeLink({
    address: (instance) => socketAddress("https://h/", instancePath("ws/play", instance)) });
  assert.equal(socket().url, "wss://h/ws/play");
  socket().open();
  socket().text({ type: "elsewhere", instance: "b" });
  socket().drop();
  timers.runNext();
  assert.equal(socket().url, "wss://h/i/b/ws/play");
  socket().open();
  socket().text({ type: "game", game: "g1", token: "t", instance: "c" });
  socket().drop();
  timers.runNext();
  assert.equal(socket().url, "wss://h/i/c/ws/play");
  // Instance c does not answer (it stopped): the next try asks any instance again.
  socket().drop();
  timers.runNext();
  assert.equal(socket().url, "wss://h/ws/play");
  // A name that is no instance's is not put into the path.
  socket().open();
  socket().text({ type: "elsewhere", instance: "../api" });
  socket().drop();
  timers.runNext();
  assert.equal(socket().url, "wss://h/ws/play");
});
