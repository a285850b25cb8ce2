// What a chronicle the game itself writes looks like, for the page to refuse an import the game
// could not have written or could not show. The game writes at most nine records, one line each
// of fifteen items (three quoted texts, twelve whole numbers in plain digits) ended by CR LF, and
// closes the file with ^Z; an empty file is a fresh disk's chronicle. The game's reader takes
// more than this (a tenth record, numbers no game reaches, a name of any length), and the game
// then ends at the table or on continuing; the page keeps such a file off the disk.
const kEndOfFile = 0x1a;
export const kMaxRecords = 9;
const kNameLength = 14;  // the name field's width
const kCauseLength = 14;  // the table's last column, from 67 to 80
const kTypeNames = ["PEASANT", "WIZARD", "THINKER", "BARBARIAN", "WARRIOR", "DRUID"];

// The number items in file order (item 12 is the cause), with the values a game can reach:
// rating on its scale of 28, turns as far as the turn counter goes, treasure and experience
// whole (found gold and beaten foes) and as large as a number still shows in plain digits, the
// strengths up to the largest type limit, the finds as held or not and six stones, the type
// key as a digit key gives it, and the seed as the clock's minutes and seconds.
const kNumbers = [
  { item: 3, what: "rating", min: 0, max: 28 },
  { item: 4, what: "turn count", min: 0, max: 32767 },
  { item: 5, what: "treasure", min: 0, max: 9999999 },
  { item: 6, what: "experience", min: 5, max: 9999999 },
  { item: 7, what: "combat strength", min: 0, max: 77 },
  { item: 8, what: "psy power", min: 0, max: 777 },
  { item: 9, what: "ISKARN held", min: 0, max: 1 },
  { item: 10, what: "stones", min: 0, max: 6 },
  { item: 11, what: "helm held", min: 0, max: 1 },
  { item: 13, what: "stamina", min: 0, max: 125 },
  { item: 14, what: "character type key", min: 0, max: 9 },
  { item: 15, what: "seed", min: 0, max: 5959 },
];

// The longest record the game can write: the three texts at their longest with their quotes,
// every number at its widest in plain digits, fourteen commas and CR LF (96 bytes). Nine of them
// and the ^Z are the largest chronicle (865 bytes): a larger file is refused by its size, unread.
const kLongestRecord = kNameLength + Math.max(...kTypeNames.map((name) => name.length)) +
  kCauseLength + 3 * 2 + kNumbers.reduce((sum, { max }) => sum + String(max).length, 0) + 14 + 2;
export const kMaxChronicleBytes = kMaxRecords * kLongestRecord + 1;

const kText = '"([^"]*)"';
const kNumber = '([^,"]*)';
const kRecord = new RegExp(`^${kText},${kText},${Array(9).fill(kNumber).join(",")},${kText},` +
  `${Array(3).fill(kNumber).join(",")}$`);

// A text item shows as it is only with no control byte in it (the name field takes none).
const hasControl = (text) => /[\x00-\x1f\x7f]/.test(text);

function typeNameOf(key) {
  return kTypeNames[key >= 1 && key <= 5 ? key : 0];
}

function recordFault(line, k) {
  const found = kRecord.exec(line);
  if (!found) return `record ${k} is not a record of fifteen items as the game writes them`;
  const [name, typeName, ...rest] = found.slice(1);
  const values = new Map(kNumbers.map(({ item }, i) => [item, rest[i < 9 ? i : i + 1]]));
  const cause = rest[9];
  if (name.length < 1 || name.length > kNameLength) {
    return `the name of record ${k} has ${name.length} characters, not 1 to ${kNameLength}`;
  }
  if (hasControl(name)) return `the name of record ${k} holds a control character`;
  if (cause.length < 1 || cause.length > kCauseLength || hasControl(cause)) {
    return `the cause of death of record ${k} is not 1 to ${kCauseLength} characters that show`;
  }
  for (const { item, what, min, max } of kNumbers) {
    const text = values.get(item);
    if (!/^[0-9]+$/.test(text) || Number(text) < min || Number(text) > max) {
      return `the ${what} of record ${k} is ${JSON.stringify(text)}, not a whole number from ${min} to ${max}`;
    }
  }
  if (typeName !== typeNameOf(Number(values.get(14)))) {
    return `the character type of record ${k}, ${typeName}, is not the one its key ${values.get(14)} names`;
  }
  return null;
}

// The chronicle's lines, each without its CR LF, and what follows the last CR LF.
function linesOf(bytes) {
  let text = "";
  for (const byte of bytes) text += String.fromCharCode(byte);
  const lines = text.split("\r\n");
  return { lines: lines.slice(0, -1), tail: lines.at(-1) };
}

// Why `bytes` is not a chronicle the game could have written and can show, or null.
export function chronicleFault(bytes) {
  if (bytes.length === 0) return null;
  if (bytes.length > kMaxChronicleBytes) {
    return `it is ${bytes.length} bytes, and a chronicle of nine records is at most ${kMaxChronicleBytes}`;
  }
  if (bytes.at(-1) !== kEndOfFile) return "it was cut short (a chronicle ends with ^Z after its last record)";
  const { lines, tail } = linesOf(bytes.subarray(0, -1));
  if (tail !== "") return "its last record was cut short before its line's end";
  if (lines.length === 0) return "it holds no record (an empty chronicle is an empty file)";
  if (lines.length > kMaxRecords) return `it holds ${lines.length} records, and a chronicle at most ${kMaxRecords}`;
  for (let k = 1; k <= lines.length; ++k) {
    const fault = recordFault(lines[k - 1], k);
    if (fault) return fault;
  }
  return null;
}

// The records of a chronicle the game wrote (the lines before its ^Z).
export function recordCount(bytes) {
  const end = bytes.indexOf(kEndOfFile);
  return linesOf(end < 0 ? bytes : bytes.subarray(0, end)).lines.length;
}
