// The keys of a touch screen, which has no Esc, no function keys and no cursor keys: a bar of
// fixed key groups beside or under the picture (the land's compass of the keypad's 7 8 9 4 6 1 2 3
// with Enter at its heart, the commands, the letters the screens ask for, the digits, the pager),
// each tap giving the keyboard's own key text; and a hidden text field that brings up the device's
// keyboard for the name, whose typed characters become the keyboard's key texts too. The bar
// follows the screen: where a question takes the digits 1-9 the pager's row offers 6 to 9, and
// where the name is asked for the keyboard key is marked.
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
    // Esc last, away from the compass: on the land it leaves the game, which a slip beside a
    // step must not do.
    keys: [
      { label: "F1", key: ext(59), name: "F1, sound" },
      { label: "E", key: "E", name: "E, rating" },
      { label: "␣", key: " ", name: "Space" },
      { label: "⌫", key: "\b", name: "Backspace" },
      { label: "⌨", key: null, name: "Keyboard, to type a name", typing: true },
      { label: "Esc", key: "\x1b", name: "Escape" },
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

// The digits above the row of 1-5, in the pager's place while a question takes 1-9 (no pager
// shows then).
export const kMoreDigits = {
  id: "more-digits",
  keys: ["6", "7", "8", "9"].map((digit) => ({ label: digit, key: digit, name: digit })),
};

// The screens' questions that change what the bar offers, each where it stands (row and column,
// 1-based), in the order a sitting asks them: while several show at once (the screen is not
// cleared between them) the last of them is the one asked. The character types and the sound
// question change nothing themselves; they end the name's and the game's questions above them.
const kQuestions = [
  { row: 25, col: 1, text: "Which game (1-9) ?", digits: true },
  { row: 22, col: 4, text: "Choose your character's name ... ", typing: true },
  { row: 5, col: 1, text: "Character types . . . choose carefully, " },
  { row: 21, col: 4, text: "Do you wish to start with the SOUND effects ON?" },
];

function shows(cells, { row, col, text }) {
  const at = (row - 1) * 160 + (col - 1) * 2;
  for (let i = 0; i < text.length; ++i) {
    if (cells[at + 2 * i] !== text.charCodeAt(i)) return false;
  }
  return true;
}

// What the bar offers for the screen of `cells` (the 4000 bytes of the cell store): its groups
// (kTouchGroups, the pager's row holding 6-9 where the question takes 1-9) and whether the
// screen asks for typed text.
export function offeredFor(cells) {
  const asked = kQuestions.findLast((question) => shows(cells, question));
  return {
    groups: asked?.digits
      ? kTouchGroups.map((group) => (group.id === "pager" ? kMoreDigits : group)) : kTouchGroups,
    typing: !!asked?.typing,
  };
}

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

// One key of the bar: `deliver(key)` on its press, `gesture()` on its release.
function keyButton(document, entry, field, { deliver, gesture }) {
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
  return button;
}

// Builds the bar in `bar` and the typing field in `field`. `deliver(key)` hands a key text to
// the page's keys; `gesture()` is called on the release of each tap, the moment the browser counts
// as a user's gesture (the audio may start then). What it gives back follows the screen:
// `follow(cells)` with each screen the programs present.
export function buildTouchBar(bar, field, { deliver, gesture = () => {} }) {
  const document = bar.ownerDocument;
  attachTypingField(field, deliver);
  const hands = { deliver, gesture };
  const boxOf = (group) => {
    const box = document.createElement("div");
    box.className = `touch-group touch-${group.id}`;
    box.append(...group.keys.map((entry) => keyButton(document, entry, field, hands)));
    return box;
  };
  let shown = offeredFor(new Uint8Array(4000));
  const boxes = shown.groups.map(boxOf);
  bar.append(...boxes);
  const typingKey = bar.querySelector("[data-typing]");
  return {
    follow(cells) {
      const offered = offeredFor(cells);
      offered.groups.forEach((group, i) => {
        if (group !== shown.groups[i]) {
          const box = boxOf(group);
          boxes[i].replaceWith(box);
          boxes[i] = box;
        }
      });
      if (offered.typing !== shown.typing) typingKey.classList.toggle("asked", offered.typing);
      shown = offered;
    },
  };
}
