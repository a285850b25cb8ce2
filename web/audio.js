// The speaker: the programs' square-wave tones played through Web Audio, scheduled on the audio
// clock so that every note keeps its exact length. Each entry the programs sound starts where
// the one before ended (or now, when nothing is playing); a stop silences at once and forgets the
// schedule. The audio context may only start with a user's gesture, so the page makes it with the
// first key; until then the tones are not heard (the programs keep their own time). While the
// context is not running (still starting, as Firefox's does for about two seconds, or suspended
// by the speaker) the entries wait, in order, and are laid out from the moment it runs. A running
// context costs the audio thread its work even in silence: once nothing has been queued for
// kIdleSeconds the speaker suspends it, and resumes it for the next sound, laid out from where
// the clock then stands: every note lies on one running clock and keeps its length, whatever the
// clock did while suspended (WebKit's starts again from 0). Firefox takes about 1.6 s to resume,
// so the silence before a suspend is a few seconds, not the next moment.
export const kSampleRate = 44100;
export const kIdleSeconds = 5;
// What may wait for a context that does not run (Firefox's without an audio server never does):
// the latest this many samples of sound, so that the wait neither grows without end nor plays
// minutes of old sound when the context comes at last.
export const kLongestWait = 30 * kSampleRate;
// The audio clock moves in steps of a few milliseconds: a timer that finds the context idle to
// within this much suspends it, rather than being set again and again for what is left.
const kIdleSlackSeconds = 0.05;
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

// Whether the context may be suspended at `now` (audio clock): nothing waits, and the schedule
// ended kIdleSeconds ago. Otherwise the seconds until it may be, or Infinity while notes wait.
export function idleFor(now, scheduleEnd, waiting) {
  if (waiting) return Infinity;
  return Math.max(0, scheduleEnd + kIdleSeconds - now);
}

export class Speaker {
  // `makeContext` gives an AudioContext (or a stand-in) when the first sound needs one; `timers`
  // the page's setTimeout and clearTimeout (or stand-ins).
  constructor(makeContext = () => new AudioContext({ latencyHint: "interactive" }),
    timers = { set: (f, ms) => setTimeout(f, ms), clear: (t) => clearTimeout(t) }) {
    this.makeContext_ = makeContext;
    this.timers_ = timers;
    this.context = null;
    this.end_ = 0;          // where the schedule ends, on the audio clock
    this.playing_ = [];     // oscillators started or waiting to start
    this.waiting_ = [];     // entries sounded while the context was not running
    this.wanted_ = "running";
    this.changing_ = false; // a resume() or suspend() is under way
    this.idleTimer_ = null;
    this.schedule = [];     // every note scheduled since the last stop, for those who watch
    this.suspensions = 0;   // how often the speaker suspended the context, for those who watch
  }

  // A key: the browser lets the audio start now. The first makes the context; a later one asks
  // again only while entries wait (a start the browser refused without a gesture).
  wake() {
    if (!this.context) {
      this.context = this.makeContext_();
      this.context.onstatechange = () => this.stateChanged_();
      this.want_("running");
    } else if (this.waiting_.length) {
      this.want_("running");
    }
  }

  play(entries) {
    if (!this.context || !entries.length) return;
    if (this.context.state === "running" && this.wanted_ === "running" && !this.waiting_.length) {
      this.lay_(entries);
      return;
    }
    this.waiting_.push(...entries);
    let samples = this.waiting_.reduce((sum, entry) => sum + entry.samples, 0);
    while (samples > kLongestWait) samples -= this.waiting_.shift().samples;
    this.want_("running");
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
    this.waiting_ = [];
    this.end_ = 0;
    this.schedule = [];
    if (this.context) this.watchIdle_();
  }

  lay_(entries) {
    const context = this.context;
    const now = context.currentTime;
    const notes = laidOut(entries, Math.max(this.end_, now));
    if (notes.length) this.end_ = notes[notes.length - 1].end;
    this.playing_ = this.playing_.filter((o) => o.endsAt > now);
    for (const note of notes) {
      this.schedule.push(note);
      if (note.hz <= 0 || note.end <= note.start) continue;
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      oscillator.type = "square";
      oscillator.frequency.value = note.hz;
      gain.gain.value = kVolume;
      oscillator.connect(gain).connect(context.destination);
      oscillator.start(note.start);
      oscillator.stop(note.end);
      oscillator.endsAt = note.end;
      this.playing_.push(oscillator);
    }
    this.watchIdle_();
  }

  // Once running as wanted, what waited is laid out from now.
  stateChanged_() {
    if (this.context.state !== "running" || this.wanted_ !== "running") return;
    if (this.waiting_.length) this.lay_(this.waiting_.splice(0));
    else this.watchIdle_();
  }

  // Asks the context for `state`; one change at a time, and when the wish turned meanwhile the
  // next change follows once this one is done.
  want_(state) {
    this.wanted_ = state;
    if (state === "running") this.timers_.clear(this.idleTimer_);
    if (!this.changing_) this.change_();
  }

  async change_() {
    const context = this.context;
    this.changing_ = true;
    while (context.state !== this.wanted_ && context.state !== "closed") {
      const wanted = this.wanted_;
      try {
        await (wanted === "running" ? context.resume() : context.suspend());
      } catch {
        break;  // refused (no gesture yet): the next key asks again
      }
      if (wanted === "suspended" && context.state === "suspended") this.suspensions += 1;
      if (wanted === this.wanted_ && context.state !== wanted) break;
    }
    this.changing_ = false;
    this.stateChanged_();
  }

  // The idle timer: set for when the schedule has been over for kIdleSeconds.
  watchIdle_() {
    this.timers_.clear(this.idleTimer_);
    this.idleTimer_ = null;
    if (this.context.state !== "running" || this.wanted_ !== "running") return;
    const seconds = idleFor(this.context.currentTime, this.end_, this.waiting_.length > 0);
    if (!Number.isFinite(seconds)) return;
    const armedAt = this.context.currentTime;
    this.idleTimer_ = this.timers_.set(() => {
      this.idleTimer_ = null;
      const left = idleFor(this.context.currentTime, this.end_, this.waiting_.length > 0);
      // A clock that stood still since (no output to drive it) plays nothing either.
      if (left > kIdleSlackSeconds && this.context.currentTime > armedAt) {
        this.watchIdle_();
        return;
      }
      // All has sounded: what comes next starts afresh from the clock as it then stands.
      for (const oscillator of this.playing_) oscillator.disconnect();
      this.playing_ = [];
      this.end_ = 0;
      this.want_("suspended");
    }, seconds * 1000);
  }
}
