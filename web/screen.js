// The canvas: the programs' cells drawn through the picture module, the same painter, rasteriser
// and scaler as the desktop window's, so that the page shows the window's picture pixel for
// pixel. The 720 x 400 picture is kept on a canvas of its own (what the page's checks read); the
// shown canvas holds one pixel for each of the display's in its box, scaled by the picture
// module, so that the browser scales nothing. Only the areas of cells the painter redrew go to
// either, as in the window: a step of the hero puts a few cells' pixels, not the band of lines
// between them. Blinking text and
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
    this.shownContext_ = canvas.getContext("2d", { alpha: false });
    const own = document.createElement("canvas");
    own.width = kWidth;
    own.height = kHeight;
    this.context_ = own.getContext("2d", { alpha: false });
    this.scaled_ = null;  // { width, height, pixels } once the canvas's size is known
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
    this.followSize_();
  }

  // The shown canvas at the size of its box in the display's pixels, from now on and whenever
  // that changes (a resized window, full screen, another display, a new layout).
  followSize_() {
    const box = this.canvas.getBoundingClientRect();
    this.scaleTo_(Math.round(box.width * devicePixelRatio), Math.round(box.height * devicePixelRatio));
    if (typeof ResizeObserver === "undefined") return;
    // Its first report (the box as it is at the start) costs one frame more, but one that came
    // after a layout made at the start is not lost.
    const observer = new ResizeObserver(([entry]) => {
      const exact = entry.devicePixelContentBoxSize?.[0];
      const css = entry.contentBoxSize?.[0];
      let rescaled = false;
      if (exact) rescaled = this.scaleTo_(exact.inlineSize, exact.blockSize);
      else if (css) rescaled = this.scaleTo_(Math.round(css.inlineSize * devicePixelRatio), Math.round(css.blockSize * devicePixelRatio));
      // A box rebuilt at the same size still needs its frame.
      if (!rescaled) this.repaint();
      else this.repaints += 1;
    });
    try {
      observer.observe(this.canvas, { box: "device-pixel-content-box" });
    } catch {
      observer.observe(this.canvas);
    }
  }

  // Whether the shown canvas took a new size (and then all of it was painted).
  scaleTo_(width, height) {
    if (width < 1 || height < 1) return false;  // not laid out: the picture as it is
    if (this.scaled_ && this.scaled_.width === width && this.scaled_.height === height) return false;
    this.canvas.width = width;
    this.canvas.height = height;
    const pixels = this.picture_._picture_scale_to(this.handle_, width, height);
    this.scaled_ = { width, height, pixels };
    this.putScaled_();
    return true;
  }

  // The areas of the shown canvas the picture module painted last.
  putScaled_() {
    const { width, pixels } = this.scaled_;
    const { HEAPU8, HEAP32 } = this.picture_;
    const list = this.picture_._picture_scaled_areas(this.handle_) >> 2;
    for (let i = 0; i < HEAP32[list]; ++i) {
      const [left, top, right, bottom] = HEAP32.subarray(list + 1 + 4 * i, list + 5 + 4 * i);
      const lines = bottom - top + 1;
      const data = new Uint8ClampedArray(HEAPU8.buffer, pixels + top * width * 4, lines * width * 4);
      this.shownContext_.putImageData(new ImageData(data, width, lines), 0, top, left, 0, right - left + 1, lines);
    }
  }

  // The whole frame as last drawn, put again on the shown canvas.
  repaint() {
    if (this.scaled_) {
      const { width, height, pixels } = this.scaled_;
      const data = new Uint8ClampedArray(this.picture_.HEAPU8.buffer, pixels, width * height * 4);
      this.shownContext_.putImageData(new ImageData(data, width, height), 0, 0);
    } else {
      this.shownContext_.drawImage(this.context_.canvas, 0, 0);
    }
    this.repaints += 1;
  }

  // An area of the 720 x 400 picture put on its own canvas (and on the shown one while that is
  // not scaled).
  putArea_({ firstLine, lastLine, firstColumn, lastColumn }) {
    const picture = this.picture_;
    // A view of the module's memory, made each time: a grown memory replaces its buffer.
    const frame = new ImageData(new Uint8ClampedArray(picture.HEAPU8.buffer,
      picture._picture_pixels(this.handle_), kWidth * kHeight * 4), kWidth, kHeight);
    const width = lastColumn - firstColumn + 1;
    const height = lastLine - firstLine + 1;
    this.context_.putImageData(frame, 0, 0, firstColumn, firstLine, width, height);
    if (!this.scaled_) this.shownContext_.putImageData(frame, 0, 0, firstColumn, firstLine, width, height);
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
      if (this.scaled_) this.putScaled_();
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
