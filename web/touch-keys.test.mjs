// The touch bar's keys are the keyboard's key texts, and text from the device's keyboard becomes
// the keys a keyboard would type; the bar offers what the screen's question takes.
import assert from "node:assert/strict";
import { test } from "node:test";
import { keyOf } from "./keys.js";
import { keysOfTyped, kTouchGroups, offeredFor, wantsTouchBar } from "./touch-keys.js";

const press = (code, key) => ({ code, key, ctrlKey: false, altKey: false, shiftKey: false,
  metaKey: false, getModifierState: () => false });

test("each touch key gives what its keyboard key gives", () => {
  const keyboard = {
    "north-west": press("Numpad7", "7"), north: press("Numpad8", "8"),
    "north-east": press("Numpad9", "9"), west: press("Numpad4", "4"), east: press("Numpad6", "6"),
    "south-west": press("Numpad1", "1"), south: press("Numpad2", "2"),
    "south-east": press("Numpad3", "3"), Enter: press("Enter", "Enter"),
    Escape: press("Escape", "Escape"), "F1, sound": press("F1", "F1"),
    "E, rating": press("KeyE", "E"), Space: press("Space", " "),
    Backspace: press("Backspace", "Backspace"), "Page up": press("PageUp", "PageUp"),
    "Page down": press("PageDown", "PageDown"), "Line up": press("ArrowUp", "ArrowUp"),
    "Line down": press("ArrowDown", "ArrowDown"),
  };
  const seen = new Set();
  for (const group of kTouchGroups) {
    for (const entry of group.keys) {
      if (entry.typing) continue;
      const model = keyboard[entry.name] ?? press(`Key${entry.label}`, entry.label);
      assert.equal(entry.key, keyOf(model).key, entry.name);
      seen.add(entry.digit ?? entry.label);
    }
  }
  // The keys the screens wait for, from the title to a saved character, fights and the pager.
  for (const needed of "789463215ABCXYNUDHLSRE") assert.ok(seen.has(needed), needed);
});

test("typed text becomes code page 437 keys", () => {
  const cases = [
    ["BRAND", ["B", "R", "A", "N", "D"]],
    ["Zoë\n", ["Z", "o", "\x89", "\r"]],
    ["a€b", ["a", "b"]],  // no glyph for the euro sign: left out, as the keyboard leaves it
  ];
  for (const [typed, keys] of cases) assert.deepEqual(keysOfTyped(typed), keys, typed);
});

test("the bar is shown on a touch screen unless the address says", () => {
  const media = (coarse) => () => ({ matches: coarse });
  const cases = [["", true, true], ["", false, false], ["?touch=1", false, true],
    ["?touch=0", true, false], ["?touch=maybe", false, false]];
  for (const [search, coarse, shown] of cases) {
    assert.equal(wantsTouchBar({ search }, media(coarse)), shown, `${search} ${coarse}`);
  }
});

// A screen of blanks with `texts` ([row, col, text], 1-based) written into it, as the programs
// print them.
function screenWith(...texts) {
  const cells = new Uint8Array(4000);
  for (let i = 0; i < 4000; i += 2) [cells[i], cells[i + 1]] = [32, 2];
  for (const [row, col, text] of texts) {
    for (let i = 0; i < text.length; ++i) cells[(row - 1) * 160 + (col - 1 + i) * 2] = text.charCodeAt(i);
  }
  return cells;
}

test("the bar offers 1-9 where the question takes them, and marks the keyboard key for the name", () => {
  const gameQuestion = [25, 1, "Which game (1-9) ? ..."];
  const namePrompt = [22, 4, "Choose your character's name ... "];
  const cases = [
    ["the title", screenWith([24, 40, "Strike"]), false, false],
    ["the game question", screenWith([10, 2, "1 ALDA-WIZARD"], gameQuestion), true, false],
    // A game chosen: the sound question is asked under the game question left on the screen.
    ["the sound question after it", screenWith(gameQuestion,
      [21, 4, "Do you wish to start with the SOUND effects ON?  Press Y or N ..."]), false, false],
    ["the game question anywhere else", screenWith([24, 1, "Which game (1-9) ?"]), false, false],
    ["the name field", screenWith(namePrompt, [22, 40, "BR\xb2\xb1"]), false, true],
    ["the name field full", screenWith(namePrompt, [22, 40, "N".repeat(14)]), false, true],
    ["the character types under the name", screenWith(namePrompt,
      [5, 1, "Character types . . . choose carefully, BRAND"]), false, false],
  ];
  const keysOf = (groups) => groups.flatMap((group) => group.keys.map((entry) => entry.key));
  for (const [what, cells, nine, typing] of cases) {
    const offered = offeredFor(cells);
    const keys = keysOf(offered.groups);
    for (const digit of "123456789") assert.equal(keys.includes(digit), nine || digit <= "5", `${what}: ${digit}`);
    // 6-9 take the pager's row: the bar keeps its size, and no screen asking 1-9 pages.
    assert.equal(offered.groups.some((group) => group.id === "pager"), !nine, `${what}: the pager`);
    assert.equal(offered.groups.length, kTouchGroups.length, what);
    assert.equal(offered.typing, typing, `${what}: the keyboard key marked`);
  }
});
