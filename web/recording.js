// The sitting's recording: when the player asks for it, each program records into
// /rec/sitting.rec of its own memory file system (ISKARN_RECORD), appending to what the programs
// before it recorded, which the page carries from instance to instance. As the iskarn command
// does, the recording begins with the chronicle the sitting starts from, so that a replay starts
// from the same disk. The file is the native recording format: iskarn --replay plays it.
const kDirectory = "/rec";
const kPath = `${kDirectory}/sitting.rec`;
export const kDownloadName = "iskarn-sitting.rec";
const kVersion = "The ISKARN 2.4";

function base64Of(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(text);
}

// The recording's first lines: what made it, when, and the chronicle it begins from.
export function recordingHeader(chronicle, when = new Date()) {
  const pad = (n) => String(n).padStart(2, "0");
  const begun = `${when.getFullYear()}-${pad(when.getMonth() + 1)}-${pad(when.getDate())} ` +
    `${pad(when.getHours())}:${pad(when.getMinutes())}:${pad(when.getSeconds())}`;
  return new TextEncoder().encode(`{# ${kVersion} recording, begun ${begun}}\n` +
    `{# chronicle ${base64Of(chronicle)}}\n`);
}

// A program can only be recorded from its start (a replay plays it from there): a recording
// asked for while one runs begins, or stops, where the next one starts. Where that is, in the
// player's words, for each program.
const kNextStart = {
  launcher: "at the menu, once you press Enter on the title",
  ISKARN01: "when you start a game from the menu",
  ISKARN30: "when you go back to the menu",
};

// What the page says when the player ticks or unticks Record. `wanted`: Record is ticked;
// `running`: a sitting runs, in `program`; `recordsNow`: that program is being recorded;
// `hasBytes`: there is a recording to download.
export function recordingNotice({ wanted, running, program, recordsNow, hasBytes }) {
  const where = kNextStart[program] ?? "when the game moves on to its next screen";
  const download = hasBytes ? " Download recording saves what was recorded." : "";
  if (wanted) {
    if (!running) return "Recording is on: the game you start next is recorded from its beginning.";
    if (recordsNow) return "Recording goes on." + download;
    return `Recording will begin ${where}.`;
  }
  if (running && recordsNow) return `Recording stops ${where}.` + download;
  return "Not recording." + download;
}

export class Recording {
  constructor() {
    this.wanted = false;      // the player asked to record (the next program and those after it)
    this.bytes = null;        // what the programs of this sitting recorded
    this.recordsNow = false;  // the running program is being recorded
  }

  // A program's preRun, with the chronicle its disk holds: its part is appended to the parts
  // before it.
  prepare(fs, env, chronicle) {
    this.recordsNow = this.wanted;
    if (!this.wanted) return;
    this.bytes ??= recordingHeader(chronicle);
    fs.mkdir(kDirectory);
    fs.writeFile(kPath, this.bytes);
    env.ISKARN_RECORD = kPath;
  }

  // What the running or ended program recorded is the sitting's recording now.
  collect(fs) {
    if (!this.bytes) return;
    try {
      this.bytes = fs.readFile(kPath);
    } catch {
      // the program ended before its recording began: the parts before it stand
    }
  }

  // A new sitting records from its start (when wanted) into a new recording.
  restart() {
    this.bytes = null;
    this.recordsNow = false;
  }
}
