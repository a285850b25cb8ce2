import assert from "node:assert/strict";
import { test } from "node:test";
import { losesAGame } from "./leaving.js";

test("only the player's own game in play is lost by leaving", () => {
  // [running, program, watched, typed since the program started or the last save, lost]
  const cases = [
    [true, "ISKARN30", null, true, true],
    [true, "ISKARN30", null, false, false],
    [true, "ISKARN30", "sitting.rec", true, false],
    [true, "ISKARN01", null, true, false],
    [true, "launcher", null, true, false],
    [false, "ISKARN30", null, true, false],
  ];
  for (const [running, program, watched, typedSinceSave, lost] of cases) {
    assert.equal(losesAGame({ running, program, watched, typedSinceSave }), lost,
      `${running} ${program} ${watched} ${typedSinceSave}`);
  }
});

