// What the page reads from a recording before watching it: the chronicle copy and the program
// the sitting began in, as the iskarn command reads them.
import assert from "node:assert/strict";
import { test } from "node:test";
import { readRecording, RecordingError } from "./recording-file.js";

const bytesOf = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const chronicle = '"BRAND","WARRIOR",0,14,0,11,26,24,0,0,0," ",113,4,1\r\n\x1a';
const b64 = Buffer.from(chronicle, "latin1").toString("base64");

test("a recording's chronicle and first program", () => {
  const cases = [
    // [recording text, chronicle bytes, first program]
    [`{# The ISKARN 2.4 recording, begun x}\n{# chronicle ${b64}}\n{program launcher}\n{at 5}\r\n`,
      chronicle, "launcher"],
    [`{# chronicle ${b64}}\n{program ISKARN30}{at 1}A\n{program ISKARN01}\n`, chronicle, "ISKARN30"],
    [`{# chronicle }\n{program ISKARN01}\n`, "", "ISKARN01"],
    // No chronicle line: an empty chronicle, as a fresh disk has; an unknown program: the launcher.
    ["{program FORMAT}\n", "", "launcher"],
    // Only the first chronicle line counts.
    [`{# chronicle ${b64}}\n{# chronicle QUJD}\n`, chronicle, "launcher"],
  ];
  for (const [text, expected, program] of cases) {
    const read = readRecording(bytesOf(text));
    assert.equal(Buffer.from(read.chronicle).toString("latin1"), expected, text);
    assert.equal(read.firstProgram, program, text);
  }
});

test("a damaged chronicle line is refused with the file's name", () => {
  for (const damaged of ["QUJ", "QU=D", "QUJDR===", "!!!notbase64"]) {
    assert.throws(() => readRecording(bytesOf(`{# chronicle ${damaged}}\n`), "x.rec"),
      (error) => error instanceof RecordingError && error.message === "the chronicle in x.rec is damaged",
      damaged);
  }
});
