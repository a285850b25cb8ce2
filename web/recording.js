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

export class Recording {
  constructor() {
    this.wanted = false;  // the player asked to record (from the next program on)
    this.bytes = null;    // what the programs of this sitting recorded
  }

  // A program's preRun, with the chronicle its disk holds: its part is appended to the parts
  // before it.
  prepare(fs, env, chronicle) {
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
  }
}
