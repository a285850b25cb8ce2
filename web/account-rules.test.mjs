// The page's checks of names and passwords, which must refuse what the server refuses and
// nothing more (the server's own table of names is the same).
import assert from "node:assert/strict";
import { test } from "node:test";
import { nameKey, nameProblem, passwordProblem } from "./account-rules.js";

test("names are taken as the name field takes them, and the server's own are refused", () => {
  const cases = [["Brand", true], ["X", true], ["ABCDEFGHIJKLMN", true], ["ABCDEFGHIJKLMNO", false],
    ["", false], ["Sir Brand-2.0!", true], ['Bob "the"', false], [" Brand", false],
    ["Brand ", false], ["Br\tand", false], ["Br\u00e9nd", false], ["admin", false],
    ["Guest", false], ["iskarn", false], ["administrators", true], [undefined, false]];
  for (const [name, accepted] of cases) {
    assert.equal(nameProblem(name) === null, accepted, `${name}: ${nameProblem(name)}`);
  }
  assert.equal(nameKey("sir brand-2"), "SIR BRAND-2");
});

test("a password needs eight characters, counted as characters", () => {
  assert.equal(passwordProblem("seven77"), "A password needs at least 8 characters.");
  assert.equal(passwordProblem("eight888"), null);
  assert.equal(passwordProblem("\u{1F600}".repeat(7)), "A password needs at least 8 characters.");
  assert.equal(passwordProblem(undefined), "A password needs at least 8 characters.");
});
