// The programs' messages from a server read by the picture module's screen feed (the window
// protocol's own codec, compiled into picture.wasm): each batch of bytes becomes the screen and
// cursor to draw and the sound to play; the key texts the page sends become key messages by the
// same codec.
const kFedPresent = 1;
const kFedSound = 2;
const kFedStop = 4;
const kFedFailed = 8;
const kCellBytes = 4000;

export class ScreenFeed {
  // `picture`: the instantiated picture module.
  constructor(picture) {
    this.picture_ = picture;
    this.handle_ = picture._picture_feed_create();
    this.scratch_ = picture._malloc(8);
  }

  // { presented, cells, cursor, stop, entries, failed, error } for the bytes of one message of
  // the server's. `entries` ({ hz, samples }, as the speaker plays them) follow a stop if any.
  feed(bytes) {
    const picture = this.picture_;
    const at = picture._malloc(Math.max(1, bytes.length));
    picture.HEAPU8.set(bytes, at);
    const result = picture._picture_feed(this.handle_, at, bytes.length);
    picture._free(at);
    const heap = picture.HEAPU8;
    const fed = { presented: !!(result & kFedPresent), stop: !!(result & kFedStop), entries: [],
      failed: !!(result & kFedFailed), error: "", cells: null, cursor: null };
    if (fed.presented) {
      const cells = picture._picture_feed_cells(this.handle_);
      fed.cells = heap.slice(cells, cells + kCellBytes);
      picture._picture_feed_cursor(this.handle_, this.scratch_);
      fed.cursor = { row: heap[this.scratch_], col: heap[this.scratch_ + 1], shown: !!heap[this.scratch_ + 2] };
    }
    if (result & kFedSound) {
      const count = picture._picture_feed_sound_count(this.handle_);
      const words = new DataView(heap.buffer, picture._picture_feed_sound(this.handle_), count * 8);
      for (let i = 0; i < count; ++i) {
        fed.entries.push({ hz: words.getUint32(i * 8, true), samples: words.getUint32(i * 8 + 4, true) });
      }
    }
    if (fed.failed) {
      const text = picture._picture_feed_error(this.handle_);
      let end = text;
      while (heap[end] !== 0) end += 1;
      fed.error = new TextDecoder().decode(heap.subarray(text, end));
    }
    return fed;
  }

  // A new connection's stream.
  restart() {
    this.picture_._picture_feed_restart(this.handle_);
  }

  // The key message of a key text (one or two characters of codes 0-255), or null.
  keyMessage(text) {
    if (text.length < 1 || text.length > 2 || [...text].some((c) => c.charCodeAt(0) > 255)) return null;
    const picture = this.picture_;
    const textAt = picture._malloc(2);
    const outAt = picture._malloc(5);
    for (let i = 0; i < text.length; ++i) picture.HEAPU8[textAt + i] = text.charCodeAt(i) & 0xff;
    const length = picture._picture_key_message(textAt, text.length, outAt);
    const bytes = length ? picture.HEAPU8.slice(outAt, outAt + length) : null;
    picture._free(textAt);
    picture._free(outAt);
    return bytes;
  }
}
