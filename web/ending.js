// The end of a sitting, shown where the picture is (on a phone the bar may lie out of sight): what
// happened in the page's words, the programs' report if there was one, and Start again, which a
// click, a tap, or Enter (the keyboard's or the touch bar's) sets going.

// What the page says when a sitting has ended. `status`: the last program's exit status;
// `watched`: the recording's name when the sitting watched one (else null); `replayState`: how
// the replay last stood ("playing", "paused", "ended"; null when it said nothing).
export function endingWords({ status, watched = null, replayState = null }) {
  if (watched !== null) {
    if (replayState === "ended") return `You have watched ${watched} to its end.`;
    if (status === 0) return `You stopped watching ${watched} before its end.`;
    return `${watched} could not be played on: the recording is damaged.`;
  }
  if (status === 0) return "The game has ended.";
  return `The game stopped on an error (status ${status}); its report is below.`;
}

// The panel in the page: `panel` holds `words` (the text), `report` (the programs' report) and
// `again` (the Start again button); `restart()` starts a new sitting.
export class Ending {
  constructor({ panel, words, report, again, restart }) {
    this.panel_ = panel;
    this.words_ = words;
    this.report_ = report;
    this.again_ = again;
    again.addEventListener("click", () => this.restart_());
    this.restartCallback_ = restart;
  }

  get shown() {
    return !this.panel_.hidden;
  }

  // A line the programs wrote to standard error: part of the report the end shows.
  addReport(line) {
    this.report_.textContent += line + "\n";
    this.report_.hidden = false;
  }

  show(text) {
    this.words_.textContent = text;
    this.panel_.hidden = false;
    this.again_.hidden = false;
  }

  // A new sitting starts: the last one's ending and report are gone.
  hide() {
    this.panel_.hidden = true;
    this.again_.hidden = true;
    this.report_.textContent = "";
    this.report_.hidden = true;
  }

  // A key while no sitting runs: Enter starts again (true when it did).
  pressWhileEnded(key) {
    if (!this.shown || key !== "\r") return false;
    this.restart_();
    return true;
  }

  restart_() {
    if (this.shown) this.restartCallback_();
  }
}
