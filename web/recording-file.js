// Whether a file is a recording at all, and what a recording file tells before it is played: the chronicle the sitting began with (its
// `{# chronicle BASE64}` line, the copy the replay's throw-away disk starts from) and the program
// the sitting began in (its first `{program NAME}` token; the launcher when there is none). Read
// as `iskarn --replay` reads them.
const kPrograms = new Set(["ISKARN01", "ISKARN30"]);

export class RecordingError extends Error {}

function latin1(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return text;
}

function decodeBase64(text, name) {
  // A chronicle line carries only the alphabet; atob would also take spaces and missing padding.
  if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) {
    throw new RecordingError(`the chronicle in ${name} is damaged`);
  }
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A recording begins with its header line (Record, iskarn --record) or, made by the programs
// themselves, with its first program's mark, within its first 256 bytes, as iskarn --replay
// knows one; the page also takes one whose header was left off, that begins with the chronicle
// it carries. Any other file's bytes are no keys to play.
const kFirstLines = [/^\{# The ISKARN .* recording, begun .*\}$/s, /^\{program .*\}/s, /^\{# chronicle /];

export function isRecording(bytes) {
  const first = latin1(bytes.subarray(0, 256)).split("\n")[0];
  return kFirstLines.some((line) => line.test(first));
}

export function readRecording(bytes, name = "the recording") {
  if (!isRecording(bytes)) {
    throw new RecordingError(`${name} is not a recording of this game (one made with Record or ` +
      "iskarn --record), so nothing of it is played");
  }
  const lines = latin1(bytes).split("\n");
  let chronicle = null;
  let firstProgram = null;
  for (const line of lines) {
    // A chronicle line that is not whole is a damaged chronicle, not none: the sitting would
    // otherwise play from an empty one.
    if (chronicle === null && line.startsWith("{# chronicle ")) {
      const found = /^\{# chronicle ([A-Za-z0-9+/=]*)\}$/.exec(line);
      if (!found) throw new RecordingError(`the chronicle in ${name} is damaged`);
      chronicle = decodeBase64(found[1], name);
    }
    if (firstProgram === null) {
      const found = /^\{program ([A-Za-z0-9]*)\}/.exec(line);
      if (found) firstProgram = found[1];
    }
    if (chronicle !== null && firstProgram !== null) break;
  }
  return {
    chronicle: chronicle ?? new Uint8Array(0),
    firstProgram: kPrograms.has(firstProgram) ? firstProgram : "launcher",
  };
}
