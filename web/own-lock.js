// The page's own lock between tabs, for a browser that gives no Web Locks (a page served over
// plain http from an address other than localhost is no secure context). It speaks as
// navigator.locks does (request(name, { signal }, job)) for the one lock of the chronicle.
//
// The lock is a lease kept beside the chronicle in IndexedDB, taken in one read-write transaction
// so that two tabs never both find it free, and renewed while held: a tab closed in the middle of
// a save holds it no longer than one lease. A tab letting go tells the others at once through a
// BroadcastChannel; without that word a waiting tab looks again when the lease it saw may have
// run out.
export const kLeaseMs = 10000;
const kRenewMs = kLeaseMs / 4;
const kChannelName = "iskarn-chronicle-lock";

function abortError() {
  return new DOMException("The lock request was given up", "AbortError");
}

export class PageLocks {
  // `store`: has takeLease(owner, now, expires) and dropLease(owner) (a ChronicleStore).
  constructor(store, { now = () => Date.now(), Channel = globalThis.BroadcastChannel } = {}) {
    this.store_ = store;
    this.now_ = now;
    this.channel_ = Channel ? new Channel(kChannelName) : null;
    this.wakers_ = new Set();
    if (this.channel_) this.channel_.onmessage = () => this.wakeAll_();
    // This tab's own requests go one after another, as Web Locks grants them.
    this.tail_ = Promise.resolve();
  }

  wakeAll_() {
    for (const wake of [...this.wakers_]) wake();
  }

  // Sleeps until another tab lets go, `ms` pass, or `signal` gives up.
  sleep_(ms, signal) {
    return new Promise((resolve, reject) => {
      const done = () => {
        clearTimeout(timer);
        this.wakers_.delete(done);
        signal?.removeEventListener("abort", gaveUp);
        resolve();
      };
      const gaveUp = () => {
        done();
        reject(abortError());
      };
      const timer = setTimeout(done, ms);
      this.wakers_.add(done);
      signal?.addEventListener("abort", gaveUp, { once: true });
    });
  }

  async take_(owner, signal) {
    for (;;) {
      if (signal?.aborted) throw abortError();
      const now = this.now_();
      if (await this.store_.takeLease(owner, now, now + kLeaseMs)) return;
      await this.sleep_(kRenewMs, signal);
    }
  }

  request(name, options, job) {
    const signal = options?.signal;
    const run = this.tail_.then(async () => {
      const owner = `${this.now_()}-${Math.random().toString(36).slice(2)}`;
      await this.take_(owner, signal);
      const renewing = setInterval(() => {
        const now = this.now_();
        this.store_.takeLease(owner, now, now + kLeaseMs).catch(() => {});
      }, kRenewMs);
      try {
        return await job();
      } finally {
        clearInterval(renewing);
        await this.store_.dropLease(owner).catch(() => {});
        this.channel_?.postMessage("free");
        this.wakeAll_();
      }
    });
    this.tail_ = run.catch(() => {});
    return run;
  }
}
