// The canvas: the programs' cells drawn through the picture module, the same painter and
// rasteriser as the desktop window's, so that the page shows the window's picture pixel for
// pixel. Only the band of pixel lines the painter redrew goes to the canvas. Blinking text and
// the cursor follow the display's blink clock (time since the page started, as the window host's
// is since it started): one timer for the next phase turn, set only while something blinks or
// the cursor shows; otherwise nothing runs.
export const kWidth = 720;
export const kHeight = 400;
const kCellBytes = 4000;

export class Screen {
  // `picture`: the instantiated picture module; `glyphs`: the 4096 bytes of glyphs.bin.
  constructor(canvas, picture, glyphs, now = () => performance.now()) {
    this.canvas = canvas;
    this.context_ = canvas.getContext("2d", { alpha: false });
    this.picture_ = picture;
    this.now_ = now;
    this.origin_ = now();
    const glyphBytes = picture._malloc(glyphs.length);
    picture.HEAPU8.set(glyphs, glyphBytes);
    this.handle_ = picture._picture_create(glyphBytes);
    picture._free?.(glyphBytes);
    this.phaseBytes_ = picture._malloc(2);
    this.cells = new Uint8Array(kCellBytes);
    this.cursor = { row: 1, col: 1, shown: false };
    this.timer_ = null;
    // For those who watch the page (its tests, the benchmark).
    this.shownPhase = { textOn: true, cursorOn: true };
    this.paints = 0;
    this.lastBand = null;
    this.lastPaintAt = 0;
    this.draw();
  }

  present(cells, cursorRow, cursorCol, cursorShown) {
    this.cells.set(cells);
    this.cursor = { row: cursorRow, col: cursorCol, shown: !!cursorShown };
    this.draw();
  }

  blinkPhaseAt(ms) {
    this.picture_._picture_blink_phase(ms, this.phaseBytes_);
    const bytes = this.picture_.HEAPU8;
    return { textOn: !!bytes[this.phaseBytes_], cursorOn: !!bytes[this.phaseBytes_ + 1] };
  }

  draw() {
    const ms = this.now_() - this.origin_;
    const phase = this.blinkPhaseAt(ms);
    const picture = this.picture_;
    picture.HEAPU8.set(this.cells, picture._picture_cells(this.handle_));
    const band = picture._picture_show(this.handle_, this.cursor.row, this.cursor.col,
      this.cursor.shown ? 1 : 0, phase.textOn ? 1 : 0, phase.cursorOn ? 1 : 0);
    this.shownPhase = phase;
    if (band) {
      const first = Math.floor(band / 65536);
      const lines = (band % 65536) - first;
      const pixels = picture._picture_pixels(this.handle_) + first * kWidth * 4;
      const data = new Uint8ClampedArray(picture.HEAPU8.buffer, pixels, lines * kWidth * 4);
      this.context_.putImageData(new ImageData(data, kWidth, lines), 0, first);
      this.paints += 1;
      this.lastBand = { first, last: first + lines - 1 };
      this.lastPaintAt = this.now_();
    }
    this.scheduleBlink_(ms);
  }

  scheduleBlink_(ms) {
    clearTimeout(this.timer_);
    this.timer_ = null;
    const textBlinks = !!this.picture_._picture_any_blinking(this.handle_);
    const cursorBlinks = this.cursor.shown;
    if (!textBlinks && !cursorBlinks) return;
    const next = this.picture_._picture_next_blink_change(ms, textBlinks ? 1 : 0, cursorBlinks ? 1 : 0);
    if (!Number.isFinite(next)) return;
    // The turn's own millisecond has begun once now - origin reaches it.
    this.timer_ = setTimeout(() => this.draw(), Math.max(0, next - ms));
  }

  // The pixels of the canvas as drawn, RGBA (for the tests).
  pixels() {
    return this.context_.getImageData(0, 0, kWidth, kHeight).data;
  }
}
