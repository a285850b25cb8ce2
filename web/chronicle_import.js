// Whether a file the player picked may become the page's chronicle, and the words for it: a
// file too large to be one is refused by its size before it is read; the game's own reader must
// read it whole; and it must be a chronicle the game could have written and can show.
import { chronicleFault, kMaxChronicleBytes, recordCount } from "./chronicle_rules.js";

const kDiskName = "A:ISKARN90.LOG";

export const records = (n) => `${n} record${n === 1 ? "" : "s"}`;

// The reader's report, told of the player's file: a record it ran out inside was cut short.
function readerWords(reason, name) {
  const cut = /^Input past end in reading record (\d+) of [^,]*, item (\d+)/.exec(reason);
  if (cut) return `it was cut short inside record ${cut[1]}, before its item ${cut[2]}`;
  return `the game cannot read it (${reason.replaceAll(kDiskName, name).trim()})`;
}

// Resolves with { bytes, refusal, reason }: refusal null for a file that may be imported, else
// the player's words for why not; reason: the check's own text.
// `readerCheck(bytes)`: the game's reader on them, resolving with { status, reason }.
export async function judgeImport(file, readerCheck) {
  const refuse = (why, reason = why) => ({ bytes: null, refusal: why, reason });
  if (file.size > kMaxChronicleBytes) {
    return refuse(`it is ${file.size} bytes, and a chronicle of nine records is at most ` +
      `${kMaxChronicleBytes}`);
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  const { status, reason } = await readerCheck(bytes);
  if (status !== 0) return refuse(readerWords(reason || `the check ended with status ${status}`, file.name), reason);
  const fault = chronicleFault(bytes);
  if (fault) return refuse(fault);
  return { bytes, refusal: null, reason: "" };
}

// The question before `bytes` replace the stored chronicle `stored`, or null where nothing would
// be lost: a stored chronicle that is empty, replaced by records.
export function replaceQuestion(stored, bytes, name) {
  if (stored.length === 0 && bytes.length > 0) return null;
  const coming = bytes.length === 0 ? "an empty chronicle (a fresh disk's)" : `the ${records(recordCount(bytes))} of ${name}`;
  return `Replace the chronicle's ${records(recordCount(stored))} with ${coming}? Undo brings them back.`;
}
