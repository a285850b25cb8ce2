// Whether the page's server is the game server: only its own answer says so; any other answer,
// a failure or no network leave the page as it is without one.
import assert from "node:assert/strict";
import { test } from "node:test";
import { askServer } from "./server-choices.js";

test("only the game server's answer offers its choices", async () => {
  const answer = (status, body) => async (url, options) => {
    assert.equal(url, "api/server");
    assert.equal(options.cache, "no-store");
    return { ok: status === 200, status, json: async () => JSON.parse(body) };
  };
  const cases = [
    ["the game server", answer(200, '{"server":"iskarn-server","version":"2.4"}'), true],
    ["a static server's 404", answer(404, "not found"), false],
    ["another server's JSON", answer(200, '{"server":"other"}'), false],
    ["a page where JSON was wanted", answer(200, "<!doctype html>"), false],
    ["no network", async () => { throw new TypeError("Failed to fetch"); }, false],
  ];
  for (const [what, fetchImpl, offered] of cases) assert.equal(await askServer(fetchImpl), offered, what);
});
