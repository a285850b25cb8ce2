// The keys of a touch screen, which has no Esc, no function keys and no cursor keys: a bar of
// fixed key groups beside or under the picture (the land's compass of the keypad's 7 8 9 4 6 1 2 3
// with Enter at its heart, the commands, the letters the screens ask for, the digits, the pager),
// each tap giving the keyboard's own key text; and a hidden text field that brings up the device's
// keyboard for the name, whose typed characters become the keyboard's key texts too.
import { cp437CodeOf, keyOf } from "./keys.js";

const ext = (scan) => "\x00" + String.fromCharCode(scan);

// label: what the key shows (and digit, the keypad's digit it stands for); key: the key text it
// gives; name: what a screen reader says.
export const kTouchGroups = [
  {
    id: "compass",
    keys: [
      { label: "↖", digit: "7", key: ext(71), name: "north-west" },
      { label: "↑", digit: "8", key: ext(72), name: "north" },
      { label: "↗", digit: "9", key: ext(73), name: "north-east" },
      { label: "←", digit: "4", key: ext(75), name: "west" },
      { label: "↵", key: "\r", name: "Enter" },
      { label: "→", digit: "6", key: ext(77), name: "east" },
      { label: "↙", digit: "1", key: ext(79), name: "south-west" },
      { label: "↓", digit: "2", key: ext(80), name: "south" },
      { label: "↘", digit: "3", key: ext(81), name: "south-east" },
    ],
  },
  {
    id: "commands",
    keys: [
      { label: "Esc", key: "\x1b", name: "Escape" },
      { label: "F1", key: ext(59), name: "F1, sound" },
      { label: "E", key: "E", name: "E, rating" },
      { label: "␣", key: " ", name: "Space" },
      { label: "⌫", key: "\b", name: "Backspace" },
      { label: "⌨", key: null, name: "Keyboard, to type a name", typing: true },
    ],
  },
  {
    id: "letters",
    keys: ["A", "B", "C", "X", "Y", "N", "U", "D", "H", "L", "S", "R"].map((letter) => ({
      label: letter,
      key: letter,
      name: letter,
    })),
  },
  {
    id: "digits",
    keys: ["1", "2", "3", "4", "5"].map((digit) => ({ label: digit, key: digit, name: digit })),
  },
  {
    id: "pager",
    keys: [
      { label: "PgUp", key: ext(73), name: "Page up" },
      { label: "PgDn", key: ext(81), name: "Page down" },
      { label: "▲", key: ext(72), name: "Line up" },
      { label: "▼", key: ext(80), name: "Line down" },
    ],
  },
];

// Whether the page shows the bar: the address may say (?touch=1 or ?touch=0), else a screen
// whose main pointer is a finger.
export function wantsTouchBar(location, matchMedia) {
  const asked = new URLSearchParams(location.search).get("touch");
  if (asked === "1") return true;
  if (asked === "0") return false;
  return matchMedia("(pointer: coarse)").matches;
}

// The key texts of text the device's keyboard put into the field: each character as code page
// 437 gives it, those without a glyph left out.
export function keysOfTyped(text) {
  const keys = [];
  for (const character of text) {
    if (character === "\n") {
      keys.push("\r");
      continue;
    }
    const code = cp437CodeOf(character);
    if (code) keys.push(String.fromCharCode(code));
  }
  return keys;
}

// Lets the field deliver keys; the field stays empty. A key the keyboard names in its keydown (a
// hardware keyboard's, Enter and Backspace on most soft ones) gives the key text the page gives
// it; soft keyboards name no key for text, which arrives as input instead. Enter ends the typing
// (the name is all there is to type) and lets the device's keyboard go.
function attachTypingField(field, deliver) {
  field.addEventListener("keydown", (event) => {
    event.stopPropagation();
    const { key, take } = keyOf(event);
    if (take) event.preventDefault();
    if (key === null) return;
    deliver(key);
    if (key === "\r") field.blur();
  });
  field.addEventListener("beforeinput", (event) => {
    if (event.inputType === "deleteContentBackward") {
      deliver("\b");
    } else if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
      deliver("\r");
    } else if (event.data) {
      for (const key of keysOfTyped(event.data)) deliver(key);
    }
    event.preventDefault();
  });
  // What a keyboard puts in without a cancelable beforeinput (some composing keyboards).
  field.addEventListener("input", () => {
    if (field.value) {
      for (const key of keysOfTyped(field.value)) deliver(key);
      field.value = "";
    }
  });
}

// Builds the bar in `bar` and the typing field in `field`. `deliver(key)` hands a key text to
// the page's keys; `gesture()` is called on the release of each tap, the moment the browser counts
// as a user's gesture (the audio may start then).
export function buildTouchBar(bar, field, { deliver, gesture = () => {} }) {
  const document = bar.ownerDocument;
  attachTypingField(field, deliver);
  for (const group of kTouchGroups) {
    const box = document.createElement("div");
    box.className = `touch-group touch-${group.id}`;
    for (const entry of group.keys) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = entry.label;
      if (entry.digit) button.dataset.digit = entry.digit;
      button.setAttribute("aria-label", entry.name);
      if (entry.typing) {
        button.dataset.typing = "";
        // A field can bring up the device's keyboard only when focused within the tap itself.
        button.addEventListener("pointerdown", (event) => event.preventDefault());
        button.addEventListener("click", () => {
          if (document.activeElement === field) field.blur();
          else field.focus({ preventScroll: true });
        });
      } else {
        button.dataset.key = entry.key;
        button.addEventListener("pointerdown", (event) => {
          event.preventDefault();  // no focus, no text selection, no emulated mouse
          button.classList.add("pressed");
          deliver(entry.key);
        });
      }
      const release = () => button.classList.remove("pressed");
      button.addEventListener("pointerup", () => {
        release();
        gesture();
      });
      button.addEventListener("pointercancel", release);
      button.addEventListener("pointerleave", release);
      button.addEventListener("contextmenu", (event) => event.preventDefault());
      box.append(button);
    }
    bar.append(box);
  }
}
