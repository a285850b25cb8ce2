// The key table: each key of the window's key table gives the same key text in the page.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { codePointsOf, kOutputPath, kSourcePath, moduleText } from "../tools/make-cp437-js.mjs";
import { keyOf } from "./keys.js";

const ext = (scan) => "\x00" + String.fromCharCode(scan);
const press = (code, key, mods = {}) => ({ code, key, ctrlKey: false, altKey: false,
  shiftKey: false, metaKey: false, ...mods, getModifierState: (m) => m === "AltGraph" && !!mods.altGraph });

test("every key of the table gives the window's key text and is taken from the browser", () => {
  const cases = [
    // The cursor block, and the keypad with Num Lock on or off (the key text is the same).
    [press("ArrowUp", "ArrowUp"), ext(72)], [press("ArrowDown", "ArrowDown"), ext(80)],
    [press("ArrowLeft", "ArrowLeft"), ext(75)], [press("ArrowRight", "ArrowRight"), ext(77)],
    [press("Home", "Home"), ext(71)], [press("End", "End"), ext(79)],
    [press("PageUp", "PageUp"), ext(73)], [press("PageDown", "PageDown"), ext(81)],
    [press("Insert", "Insert"), ext(82)], [press("Delete", "Delete"), ext(83)],
    [press("Numpad7", "7"), ext(71)], [press("Numpad7", "Home"), ext(71)],
    [press("Numpad8", "8"), ext(72)], [press("Numpad9", "9"), ext(73)],
    [press("Numpad4", "4"), ext(75)], [press("Numpad6", "6"), ext(77)],
    [press("Numpad1", "1"), ext(79)], [press("Numpad2", "ArrowDown"), ext(80)],
    [press("Numpad3", "3"), ext(81)], [press("Numpad0", "0"), ext(82)],
    [press("NumpadDecimal", "."), ext(83)], [press("Numpad5", "5"), null],
    // Function keys, Enter, Esc, Backspace, Tab.
    [press("F1", "F1"), ext(59)], [press("F5", "F5"), ext(63)], [press("F10", "F10"), ext(68)],
    [press("F12", "F12"), ext(134)],
    [press("Enter", "Enter"), "\r"], [press("NumpadEnter", "Enter"), "\r"],
    [press("Escape", "Escape"), "\x1b"], [press("Backspace", "Backspace"), "\b"],
    [press("Tab", "Tab"), "\t"], [press("Tab", "Tab", { shiftKey: true }), ext(15)],
    // Alt+letter by the layout's letter, Ctrl+letter, and the Ctrl codes beyond the letters.
    [press("KeyA", "a", { altKey: true }), ext(30)], [press("KeyX", "x", { altKey: true }), ext(45)],
    [press("KeyQ", "œ", { altKey: true }), ext(16)],
    [press("KeyZ", "Z", { altKey: true, shiftKey: true }), ext(44)],
    [press("KeyA", "a", { ctrlKey: true }), "\x01"], [press("KeyZ", "z", { ctrlKey: true }), "\x1a"],
    [press("KeyR", "r", { ctrlKey: true }), "\x12"],
    [press("BracketLeft", "[", { ctrlKey: true }), "\x1b"],
    [press("Backslash", "\\", { ctrlKey: true }), "\x1c"],
    [press("BracketRight", "]", { ctrlKey: true }), "\x1d"],
    [press("Space", " ", { ctrlKey: true }), null],
    // The break key: Ctrl+C and Ctrl+Pause.
    [press("KeyC", "c", { ctrlKey: true }), "\x03"], [press("Pause", "Pause", { ctrlKey: true }), "\x03"],
    [press("Pause", "Cancel", { ctrlKey: true }), "\x03"],
    // Typed characters: what the layout and Shift gave, in code page 437.
    [press("KeyA", "a"), "a"], [press("KeyA", "A", { shiftKey: true }), "A"],
    [press("Digit4", "4"), "4"], [press("Space", " "), " "], [press("Digit1", "!", { shiftKey: true }), "!"],
    [press("Semicolon", "ö"), "\x94"], [press("KeyE", "é"), "\x82"], [press("Digit3", "£"), "\x9c"],
    [press("KeyQ", "@", { altGraph: true, ctrlKey: true, altKey: true }), "@"],
    [press("Space", "\u00a0"), "\xff"],
  ];
  for (const [event, expected] of cases) {
    const got = keyOf(event);
    assert.deepEqual([got.key, got.take], [expected, true], `${event.code} ${JSON.stringify(event.key)}`);
  }
});

test("keys the programs do not know are left to the browser or dropped", () => {
  const cases = [
    [press("KeyW", "w", { metaKey: true }), false],   // the system's own shortcuts
    [press("Digit2", "2", { ctrlKey: true }), false], // Ctrl with a key that has no control code
    [press("F11", "F11"), false],                      // the browser's full screen, as the window's
    [press("ShiftLeft", "Shift", { shiftKey: true }), false],
    [press("KeyA", "Dead"), false],                    // a dead key: the character comes later
    [press("KeyA", "ж"), true],                        // typed, but code page 437 has no glyph: taken, nothing delivered
  ];
  for (const [event, taken] of cases) {
    const got = keyOf(event);
    assert.deepEqual([got.key, got.take], [null, taken], `${event.code} ${event.key}`);
  }
  assert.deepEqual(keyOf(press("Enter", "Enter", { altKey: true })),
    { key: null, take: true, command: "fullScreen" });
});

test("the page's code page table is the one the console's source holds", () => {
  const expected = moduleText(codePointsOf(readFileSync(kSourcePath, "utf8")));
  assert.equal(readFileSync(kOutputPath, "utf8"), expected,
    "web/cp437.js is out of date: run tools/make-cp437-js.mjs");
});
