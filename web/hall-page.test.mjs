// The hall's page in the page's words: the address of a page of the hall with its filters, and
// the rows with their fate, whole figures and recording's address.
import assert from "node:assert/strict";
import { test } from "node:test";
import { hallQuery, hallRows } from "./hall-page.js";

test("a page of the hall is asked for with its filters, encoded", () => {
  assert.equal(hallQuery(), "api/hall?limit=20&offset=0");
  assert.equal(hallQuery({ type: "WIZARD", player: "Ann & Bo", offset: 40 }),
    "api/hall?type=WIZARD&player=Ann+%26+Bo&limit=20&offset=40");
});

test("rows show their fate and whole figures; rows without an id are left out", () => {
  const rows = hallRows([
    { id: 7, name: "MERLYN", type: "WIZARD", rating: 12, turns: 3071, gold: 12000000,
      experience: 4410.4, alive: false, cause: "DROWNING", player: "ann" },
    { id: 8, name: "BRAND", type: "WARRIOR", rating: 0, turns: 120, gold: 350, experience: 25,
      alive: true, cause: "", player: "bo" },
    { id: "9", name: "X" },
    null,
  ]);
  assert.deepEqual(rows.map((r) => [r.id, r.gold, r.experience, r.fate, r.recording]), [
    [7, "12000000", "4410", "Dead: DROWNING", "api/hall/7/recording"],
    [8, "350", "25", "Alive", "api/hall/8/recording"],
  ]);
  assert.deepEqual(hallRows(undefined), []);
});
