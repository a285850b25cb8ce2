// The canvas: the programs' cells drawn through the picture module, the same painter and
// rasteriser as the desktop window's, so that the page shows the window's picture pixel for
// pixel. Only the areas of cells the painter redrew go to the canvas, as in the window: a step
// of the hero puts a few cells' pixels, not the band of lines between them. Blinking text and
// the cursor follow the display's blink clock (time since the page started, as the window host's
// is since it started): one timer for the next phase turn, set only while something blinks or
// the cursor shows; otherwise nothing runs. After any change of the canvas's box (a resize, a
// new layout) the whole frame is put again: WebKit shows a rebuilt box black until it is painted,
// though the canvas keeps its pixels.
export const kWidth = 720;
export const kHeight = 400;
const kCellBytes = 4000;
const kMaxAreas = 25;  // the painter's areas are at most one per row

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
    this.areaWords_ = picture._malloc(kMaxAreas * 4 * 4);
    this.cells = new Uint8Array(kCellBytes);
    this.cursor = { row: 1, col: 1, shown: false };
    this.timer_ = null;
    // For those who watch the page (its tests, the benchmark).
    this.shownPhase = { textOn: true, cursorOn: true };
    this.paints = 0;
    this.lastBand = null;
    this.lastAreas = [];
    this.paintedPixels = 0;  // every pixel put on the canvas since the start
    this.repaints = 0;       // whole frames put again after a change of the canvas's box
    this.lastPaintAt = 0;
    this.draw();
    this.repaintOnResize_();
  }

  repaintOnResize_() {
    if (typeof ResizeObserver !== "function") return;
    // Its first report (the box as it is at the start) costs one frame more, but one that came
    // after a layout made at the start is not lost.
    this.resizeObserver_ = new ResizeObserver(() => this.repaint());
    this.resizeObserver_.observe(this.canvas);
  }

  // The whole frame as last drawn, put again.
  repaint() {
    this.putArea_({ firstLine: 0, lastLine: kHeight - 1, firstColumn: 0, lastColumn: kWidth - 1 });
    this.repaints += 1;
  }

  putArea_({ firstLine, lastLine, firstColumn, lastColumn }) {
    const picture = this.picture_;
    // A view of the module's memory, made each time: a grown memory replaces its buffer.
    const frame = new Uint8ClampedArray(picture.HEAPU8.buffer, picture._picture_pixels(this.handle_),
      kWidth * kHeight * 4);
    const width = lastColumn - firstColumn + 1;
    const height = lastLine - firstLine + 1;
    this.context_.putImageData(new ImageData(frame, kWidth, kHeight), 0, 0, firstColumn, firstLine,
      width, height);
    this.paintedPixels += width * height;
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
      const count = picture._picture_changed_areas(this.handle_, this.areaWords_);
      const words = new Int32Array(picture.HEAPU8.buffer, this.areaWords_, count * 4);
      const areas = [];
      for (let k = 0; k < count; ++k) {
        areas.push({ firstLine: words[4 * k], lastLine: words[4 * k + 1], firstColumn: words[4 * k + 2],
          lastColumn: words[4 * k + 3] });
      }
      for (const area of areas) this.putArea_(area);
      this.paints += 1;
      this.lastBand = { first, last: (band % 65536) - 1 };
      this.lastAreas = areas;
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
