// The touch bar's keys are the keyboard's key texts, and text from the device's keyboard becomes
// the keys a keyboard would type.
import assert from "node:assert/strict";
import { test } from "node:test";
import { keyOf } from "./keys.js";
import { keysOfTyped, kTouchGroups, wantsTouchBar } from "./touch-keys.js";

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
