// The account endpoints as the page calls them: JSON bodies, the cookie left to the browser, and
// every failure (a refusal, a lost connection, a body that is no JSON) an answer, never a throw.
import assert from "node:assert/strict";
import { test } from "node:test";
import { AccountClient, refusal } from "./account-panel.js";

function fakeFetch(replies) {
  const calls = [];
  const fetch = async (path, options) => {
    calls.push({ path, options });
    const reply = replies.shift();
    if (reply instanceof Error) throw reply;
    return { ok: reply.status < 300, status: reply.status,
      json: async () => (reply.body === undefined ? JSON.parse("no json") : reply.body) };
  };
  return { fetch, calls };
}

test("requests are JSON POSTs, or a GET for who is logged in", async () => {
  const { fetch, calls } = fakeFetch([{ status: 200, body: { name: "Brand", watchable: true } },
    { status: 200, body: {} }, { status: 401, body: { error: "Not logged in." } }]);
  const client = new AccountClient(fetch);
  assert.deepEqual(await client.login("Brand", "pass\"word"),
    { ok: true, status: 200, body: { name: "Brand", watchable: true } });
  await client.changePassword("a", "b");
  const who = await client.whoAmI();
  assert.equal(calls[0].path, "api/login");
  assert.equal(calls[0].options.method, "POST");
  assert.equal(calls[0].options.headers["Content-Type"], "application/json");
  assert.deepEqual(JSON.parse(calls[0].options.body), { name: "Brand", password: "pass\"word" });
  assert.deepEqual(JSON.parse(calls[1].options.body), { old: "a", new: "b" });
  assert.equal(calls[2].path, "api/account");
  assert.equal(calls[2].options.method, undefined);
  assert.equal(refusal(who), "Not logged in.");
});

test("a lost connection and a body that is no JSON are answers too", async () => {
  const { fetch } = fakeFetch([new TypeError("offline"), { status: 502 }]);
  const client = new AccountClient(fetch);
  const lost = await client.logout();
  assert.deepEqual(lost, { ok: false, status: 0, body: {} });
  assert.equal(refusal(lost), "The server cannot be reached.");
  const bad = await client.setWatchable(false);
  assert.equal(refusal(bad), "The server answered 502.");
});

test("by default the browser's fetch is called as a function, as it must be", async () => {
  const saved = globalThis.fetch;
  globalThis.fetch = function fetch() {
    if (this !== undefined && this !== globalThis) throw new TypeError("Illegal invocation");
    return { ok: true, status: 200, json: async () => ({ name: "Brand", watchable: true }) };
  };
  try {
    assert.equal((await new AccountClient().whoAmI()).body.name, "Brand");
  } finally {
    globalThis.fetch = saved;
  }
});
