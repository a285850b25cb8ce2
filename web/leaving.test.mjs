import assert from "node:assert/strict";
import { test } from "node:test";
import { losesAGame } from "./leaving.js";

test("only the player's own game in play is lost by leaving", () => {
  // [running, program, watched, lost]
  const cases = [
    [true, "ISKARN30", null, true],
    [true, "ISKARN30", "sitting.rec", false],
    [true, "ISKARN01", null, false],
    [true, "launcher", null, false],
    [false, "ISKARN30", null, false],
  ];
  for (const [running, program, watched, lost] of cases) {
    assert.equal(losesAGame({ running, program, watched }), lost, `${running} ${program} ${watched}`);
  }
});

