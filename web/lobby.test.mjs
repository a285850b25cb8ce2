// The lobby's lines in the page's words: idle times, screens, missing or strange fields, and the
// tab's own game, which is not offered to watch.
import assert from "node:assert/strict";
import { test } from "node:test";
import { idleText, lobbyRows } from "./lobby.js";

test("idle times read in seconds, minutes, then hours", () => {
  const cases = [[0, "0 s"], [59.9, "59 s"], [60, "1 min"], [3599, "59 min"], [3600, "1 h 0 min"],
    [7500, "2 h 5 min"], [-4, "0 s"], ["x", "0 s"]];
  for (const [seconds, text] of cases) assert.equal(idleText(seconds), text, String(seconds));
});

test("each game becomes a line; the tab's own game is marked, lines without an id are left out", () => {
  const rows = lobbyRows([
    { game: "a1", character: "BRAND", screen: "land", idleSeconds: 75, watchers: 2 },
    { game: "b2", character: "", screen: "title", idleSeconds: 3, watchers: 0 },
    { game: "c3", character: "X", screen: "somewhere", idleSeconds: 1, watchers: -1 },
    { character: "NOID" },
    null,
  ], "b2");
  assert.deepEqual(rows.map((r) => [r.game, r.character, r.screen, r.idle, r.watchers, r.own]), [
    ["a1", "BRAND", "In the land", "1 min", "2", false],
    ["b2", "(no character yet)", "Title", "3 s", "0", true],
    ["c3", "X", "somewhere", "1 s", "0", false],
  ]);
  assert.deepEqual(lobbyRows(undefined), []);
});
