// One WebSocket to the game server that comes back after a drop: opened, sent its first message,
// its binary messages and its events (text JSON) handed on, and opened again with a growing
// pause whenever it closes without the server having said the last word. An event that ends the
// link for good (the game taken over or ended, an error) or close() stops the reconnecting.
export const kFirstRetryMs = 500;
export const kLongestRetryMs = 15000;
// The events after which a new connection would change nothing.
const kLastWords = new Set(["taken-over", "ended", "error"]);

// The pause before the reconnection after `failures` connections in a row that brought nothing.
export function retryDelay(failures) {
  return Math.min(kLongestRetryMs, kFirstRetryMs * 2 ** Math.min(failures, 16));
}

// The address of the server's WebSocket endpoint `path` ("ws/play") beside the page at `page`.
export function socketAddress(page, path) {
  const url = new URL(path, page);
  url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
  url.hash = "";
  return url.href;
}

// Among several instances of the server, the path of `path` ("ws/play") at instance `instance`
// alone ("i/NAME/ws/play"), or `path` itself for whichever instance answers (no instance known).
export function instancePath(path, instance) {
  return instance ? `i/${instance}/${path}` : path;
}
const kInstanceName = /^[A-Za-z0-9._-]{1,32}$/;

export class ServerLink {
  // `address(instance)`: where to connect (asked afresh each time), `instance` being the name of
  // the server instance that the last "game" or "elsewhere" event named, or null (none known, or
  // it did not answer: then any instance sends the link on). `opening()`: the text to send once
  // open, or null; `onBytes(Uint8Array)`, `onEvent(event)`; `onState(state)`: "connecting",
  // "open", "waiting" (to reconnect), "over". `WebSocketClass` and `timers` stand in for tests.
  constructor({ address, opening = () => null, onBytes = () => {}, onEvent = () => {},
    onState = () => {}, WebSocketClass = globalThis.WebSocket,
    timers = { set: (f, ms) => setTimeout(f, ms), clear: (t) => clearTimeout(t) } }) {
    Object.assign(this, { address_: address, opening_: opening, onBytes_: onBytes,
      onEvent_: onEvent, onState_: onState, WebSocket_: WebSocketClass, timers_: timers });
    this.socket_ = null;
    this.timer_ = null;
    this.failures_ = 0;
    this.instance = null;
    this.over = false;
  }

  start() {
    this.over = false;
    this.connect_();
  }

  // Ends the link here: the server sees the connection close.
  close() {
    this.finish_();
  }

  // Sends bytes while connected; false when there is no open connection to take them.
  send(bytes) {
    if (!this.socket_ || this.socket_.readyState !== 1) return false;
    this.socket_.send(bytes);
    return true;
  }

  connect_() {
    this.timer_ = null;
    this.onState_("connecting");
    const socket = new this.WebSocket_(this.address_(this.instance));
    socket.binaryType = "arraybuffer";
    this.socket_ = socket;
    let heard = false;
    socket.onopen = () => {
      const first = this.opening_();
      if (first !== null) socket.send(first);
      this.onState_("open");
    };
    socket.onmessage = (message) => {
      if (this.socket_ !== socket) return;
      if (!heard) {
        heard = true;
        this.failures_ = 0;
      }
      if (typeof message.data === "string") {
        let event;
        try {
          event = JSON.parse(message.data);
        } catch {
          return;  // not an event of this server's
        }
        if ((event?.type === "game" || event?.type === "elsewhere") &&
            kInstanceName.test(event.instance ?? "")) {
          this.instance = event.instance;
        }
        this.onEvent_(event);
        if (kLastWords.has(event?.type)) this.finish_();
      } else {
        this.onBytes_(new Uint8Array(message.data));
      }
    };
    socket.onclose = () => {
      if (this.socket_ !== socket) return;
      this.socket_ = null;
      if (this.over) return;
      if (!heard) {
        this.failures_ += 1;
        this.instance = null;  // gone, perhaps: any instance knows where the game is now
      }
      this.onState_("waiting");
      this.timer_ = this.timers_.set(() => this.connect_(), retryDelay(heard ? 0 : this.failures_ - 1));
    };
    // An error is followed by a close, which reconnects.
    socket.onerror = () => {};
  }

  finish_() {
    if (this.over) return;
    this.over = true;
    if (this.timer_ !== null) this.timers_.clear(this.timer_);
    this.timer_ = null;
    const socket = this.socket_;
    this.socket_ = null;
    socket?.close();
    this.onState_("over");
  }
}
