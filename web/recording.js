// The sitting's recording: when the player asks for it, each program records into
// /rec/sitting.rec of its own memory file system (ISKARN_RECORD), appending to what the programs
// before it recorded, which the page carries from instance to instance; at any time the player
// can download what was recorded so far. The file is the native recording format, so the native
// iskarn --replay plays it.
const kDirectory = "/rec";
const kPath = `${kDirectory}/sitting.rec`;
export const kDownloadName = "iskarn-sitting.rec";

export class Recording {
  constructor() {
    this.wanted = false;  // the player asked to record from the next program on
    this.bytes = null;    // what the programs of this sitting recorded
  }

  // A program's preRun: its part is appended to the parts before it.
  prepare(fs, env) {
    if (!this.wanted) return;
    fs.mkdir(kDirectory);
    fs.writeFile(kPath, this.bytes ?? new Uint8Array(0));
    env.ISKARN_RECORD = kPath;
  }

  // A program ended: what it recorded is the sitting's recording now.
  collect(fs) {
    if (!this.wanted) return;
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
