// The page's keys as the programs' key texts, the same texts the desktop window delivers: the
// cursor block and the keypad (by KeyboardEvent.code; the programs switch Num Lock off, so the
// keypad always gives the cursor keys), F1-F10 and F12, Enter, Esc, Backspace, Tab, Alt+letter,
// Ctrl+letter and Ctrl+Pause (Break); the printable characters from what was typed
// (KeyboardEvent.key), so that the layout and Shift give the character, mapped to code page 437.
// Pure: it reads the event's fields and says what to deliver and whether the page takes the key
// from the browser.
import { kCp437 } from "./cp437.js";

const kBreak = "\x03";
const ext = (scan) => "\x00" + String.fromCharCode(scan);
const char = (code) => String.fromCharCode(code);

// Scan codes of the two-character keys, as the console's table has them.
const kScan = { backTab: 15, f1: 59, home: 71, up: 72, pgUp: 73, left: 75, right: 77, end: 79,
  down: 80, pgDn: 81, ins: 82, del: 83, f12: 134 };
const kAltLetter = [30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20,
  22, 47, 17, 45, 21, 44];

// Keys by KeyboardEvent.code that give a key text of their own ("" takes the key and gives none).
const kCodeKeys = new Map([
  ["ArrowUp", ext(kScan.up)], ["ArrowDown", ext(kScan.down)], ["ArrowLeft", ext(kScan.left)],
  ["ArrowRight", ext(kScan.right)], ["Home", ext(kScan.home)], ["End", ext(kScan.end)],
  ["PageUp", ext(kScan.pgUp)], ["PageDown", ext(kScan.pgDn)], ["Insert", ext(kScan.ins)],
  ["Delete", ext(kScan.del)],
  ["Numpad0", ext(kScan.ins)], ["Numpad1", ext(kScan.end)], ["Numpad2", ext(kScan.down)],
  ["Numpad3", ext(kScan.pgDn)], ["Numpad4", ext(kScan.left)], ["Numpad5", ""],
  ["Numpad6", ext(kScan.right)], ["Numpad7", ext(kScan.home)], ["Numpad8", ext(kScan.up)],
  ["Numpad9", ext(kScan.pgUp)], ["NumpadDecimal", ext(kScan.del)],
  ["Enter", char(13)], ["NumpadEnter", char(13)], ["Escape", char(27)],
  ["Backspace", char(8)], ["F12", ext(kScan.f12)],
  ...Array.from({ length: 10 }, (_, i) => [`F${i + 1}`, ext(kScan.f1 + i)]),
]);

// Ctrl with these gives Esc and the two codes the terminal's raw mode passes on; with Pause the
// break key; with Space nothing.
const kControlCodes = new Map([["BracketLeft", char(27)], ["Backslash", char(28)],
  ["BracketRight", char(29)], ["Pause", kBreak], ["Space", ""]]);

// The key code 32-255 that a typed character gives, or 0 where code page 437 has no glyph for it
// (the no-break space types 255, which shows as a blank).
export function cp437CodeOf(character) {
  const point = character.codePointAt(0);
  if (point >= 0x20 && point < 0x7f) return point;
  if (point === 0xa0) return 255;
  for (let code = 128; code < 255; ++code) {
    if (kCp437[code] === point) return code;
  }
  return 0;
}

// The letter a-z of a letter key, from the layout's character where it is one, else the key's
// position.
function letterOf(event) {
  if (/^[a-zA-Z]$/.test(event.key)) return event.key.toLowerCase().charCodeAt(0) - 97;
  const m = /^Key([A-Z])$/.exec(event.code);
  return m ? m[1].charCodeAt(0) - 65 : -1;
}

// What a keydown event means: { key, take, command }. `key` is the key text to deliver (or
// null), `take` whether the page keeps the key from the browser (preventDefault), `command` a
// page command ("fullScreen" for Alt+Enter, as in the window).
export function keyOf(event) {
  const altGraph = event.getModifierState?.("AltGraph") ?? false;
  const ctrl = event.ctrlKey && !altGraph;
  const alt = event.altKey && !altGraph;
  const none = { key: null, take: false, command: null };
  if (event.metaKey || event.isComposing) return none;
  if (alt && (event.code === "Enter" || event.code === "NumpadEnter")) {
    return { key: null, take: true, command: "fullScreen" };
  }
  let key = null;
  if (alt && !ctrl) {
    const letter = letterOf(event);
    if (letter >= 0) key = ext(kAltLetter[letter]);
  } else if (ctrl) {
    const letter = letterOf(event);
    if (letter >= 0) key = char(letter + 1);
    else if (kControlCodes.has(event.code)) key = kControlCodes.get(event.code);
    else if (event.key === "Cancel") key = kBreak;  // Ctrl+Pause on some keyboards
  }
  if (key === null && kCodeKeys.has(event.code)) key = kCodeKeys.get(event.code);
  if (key === null && event.code === "Tab") key = event.shiftKey ? ext(kScan.backTab) : char(9);
  if (key === null && !ctrl && !alt && [...event.key].length === 1) {
    const code = cp437CodeOf(event.key);
    return { key: code ? char(code) : null, take: true, command: null };
  }
  if (key === null) return none;
  return { key: key === "" ? null : key, take: true, command: null };
}
