// The speaker: the programs' square-wave tones played through Web Audio, scheduled on the audio
// clock so that every note keeps its exact length. Each entry the programs sound starts where
// the one before ended (or now, when nothing is playing); a stop silences at once and forgets the
// schedule. The audio context may only start with a user's gesture, so the page resumes it with
// the first key; until then the tones are not heard (the programs keep their own time).
export const kSampleRate = 44100;
const kVolume = 0.08;

// The notes of `entries` ({ hz, samples }) laid end to end from `from` seconds: { hz, start, end }
// on the audio clock, silences (hz 0) included, so that the next entry starts where they end.
export function laidOut(entries, from) {
  const notes = [];
  let samples = 0;
  for (const { hz, samples: length } of entries) {
    notes.push({ hz, start: from + samples / kSampleRate, end: from + (samples + length) / kSampleRate });
    samples += length;
  }
  return notes;
}

export class Speaker {
  // `makeContext` gives an AudioContext (or a stand-in) when the first sound needs one.
  constructor(makeContext = () => new AudioContext({ latencyHint: "interactive" })) {
    this.makeContext_ = makeContext;
    this.context = null;
    this.end_ = 0;          // where the schedule ends, on the audio clock
    this.playing_ = [];     // oscillators started or waiting to start
    this.schedule = [];     // every note scheduled since the last stop, for those who watch
  }

  // The first key: the browser lets the audio start now.
  wake() {
    this.context ??= this.makeContext_();
    if (this.context.state === "suspended") this.context.resume();
  }

  play(entries) {
    if (!this.context || this.context.state !== "running") return;
    const now = this.context.currentTime;
    const notes = laidOut(entries, Math.max(this.end_, now));
    if (notes.length) this.end_ = notes[notes.length - 1].end;
    this.playing_ = this.playing_.filter((o) => o.endsAt > now);
    for (const note of notes) {
      this.schedule.push(note);
      if (note.hz <= 0 || note.end <= note.start) continue;
      const oscillator = this.context.createOscillator();
      const gain = this.context.createGain();
      oscillator.type = "square";
      oscillator.frequency.value = note.hz;
      gain.gain.value = kVolume;
      oscillator.connect(gain).connect(this.context.destination);
      oscillator.start(note.start);
      oscillator.stop(note.end);
      oscillator.endsAt = note.end;
      this.playing_.push(oscillator);
    }
  }

  stop() {
    for (const oscillator of this.playing_) {
      try {
        oscillator.stop();
      } catch {
        // never started: nothing to silence
      }
      oscillator.disconnect();
    }
    this.playing_ = [];
    this.end_ = 0;
    this.schedule = [];
  }
}
