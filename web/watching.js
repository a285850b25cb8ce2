// Watching a recording in the page, as `iskarn --replay` shows it: the programs play the recorded
// keys at their recorded moments (the recording file in each instance's memory, opened by the
// program itself), virtual time paced by real time times the viewer's speed; Space pauses and Esc
// stops, read by the programs from the viewer's keys. The sitting runs on a throw-away disk of its
// own that starts from the chronicle the recording carries: the player's stored chronicle is
// neither read nor written.
import { Disk } from "./disk.js";
import { readRecording } from "./recording-file.js";

export const kWatchPath = "/rec/watch.rec";
export const kSpeeds = [0.5, 1, 2, 4, 8];

// A chronicle kept in memory only, for as long as the replay lasts.
export class MemoryChronicle {
  constructor(bytes) {
    this.bytes = bytes.slice();
  }

  async read() {
    return this.bytes.slice();
  }

  async write(bytes) {
    this.bytes = bytes.slice();
  }
}

// No other tab shares a throw-away disk: its lock is granted at once.
const kOwnLock = { request: (name, options, job) => Promise.resolve().then(job) };

// Watching records nothing, as iskarn refuses --record with --replay.
const kNoRecording = { prepare() {}, collect() {}, restart() {}, bytes: null };

// The sitting's environment and preparation for a recording's `bytes` (named `name` in messages),
// at `speed`, the sitting marked as watching `name`; throws a RecordingError for a file that is
// no recording or a damaged chronicle line.
export function replaySitting(bytes, { name, speed, fetchText }) {
  const { chronicle, firstProgram } = readRecording(bytes, name);
  const disk = new Disk({ store: new MemoryChronicle(chronicle), locks: kOwnLock, fetchText });
  return {
    program: firstProgram,
    watched: name,
    env: { ISKARN_REPLAY_FILE: kWatchPath, ISKARN_REPLAY_SPEED: String(speed) },
    disk,
    recording: kNoRecording,
    preRun(fs) {
      try {
        fs.mkdir("/rec");
      } catch {
        // there already
      }
      fs.writeFile(kWatchPath, bytes);
    },
  };
}

// What the page says of a watched recording `name` as it stands (`state`: "playing", "paused" or
// "ended"): `message` for the bar, and `label` for the stage (null: none, the picture alone).
export function watchNotice(name, state) {
  if (state === "paused") {
    return { message: `${name} is paused: Space goes on, Esc stops.`, label: "Paused: Space goes on" };
  }
  if (state === "ended") {
    return { message: `${name} has reached its end: Esc closes it.`, label: "The end of the recording: Esc closes it" };
  }
  return { message: `Watching ${name}: Space pauses, Esc stops.`, label: null };
}

// A recording named by the page's address (?watch=FILE): a file of the same site only, so that a
// link cannot make the page fetch from elsewhere. Null when the address names none.
export function watchedAddress(location) {
  const named = new URLSearchParams(location.search).get("watch");
  if (!named) return null;
  const url = new URL(named, location.href);
  if (url.origin !== new URL(location.href).origin) {
    throw new Error(`a recording can be watched from this site only, not from ${url.origin}`);
  }
  return url.href;
}
