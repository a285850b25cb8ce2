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

test("what is no recording is refused before anything of it is read, as iskarn --replay refuses it", () => {
  const header = "{# The ISKARN 2.4 recording, begun 2026-12-24 10:00:00}";
  const cases = [
    ["a picture", "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR{Enter}C"],
    ["a text", `my notes\n${header}\n`],
    ["a key script", "{Enter}Cbrand{Enter}{Esc}\n"],
    ["a header cut short", header.slice(0, 20)],
    ["a header past the first 256 bytes", `{# The ISKARN ${"x".repeat(250)} recording, begun x}\n`],
    ["an empty file", ""],
  ];
  for (const [what, text] of cases) {
    assert.throws(() => readRecording(bytesOf(text), "x.png"), (error) => error instanceof RecordingError &&
      error.message === "x.png is not a recording of this game (one made with Record or iskarn --record), " +
      "so nothing of it is played", what);
  }
  assert.equal(readRecording(bytesOf(`${header}\n{program ISKARN01}\n`)).firstProgram, "ISKARN01");
});
