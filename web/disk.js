// The game disk in the browser: the chronicle kept in IndexedDB for the page's origin, the two
// texts fetched once, and each program's own copy of the disk in its memory file system at /disk.
// A save takes the chronicle lock (the Web Locks API, shared by every tab of the origin), reads
// the latest stored chronicle into the program, and after the program replaced it stores the new
// one in one transaction before the lock is released: two tabs saving at once lose no record.
export const kChronicleName = "ISKARN90.LOG";
export const kTextNames = ["IS01.TXT", "IS02.TXT"];
export const kDiskPath = "/disk";
const kChroniclePath = `${kDiskPath}/${kChronicleName}`;
const kLockName = "iskarn-chronicle";
const kDatabase = "iskarn";
const kStore = "files";
const kLeaseName = "ISKARN90.LCK";

// The chronicle in IndexedDB: one record, its bytes. A missing one is empty, as a fresh disk's.
// The browser may close the connection at any moment (site data cleared, the database upgraded
// or deleted by another tab, the browser shutting down): the next access opens it again, and an
// access that finds it closing is tried once more on a fresh connection.
export class ChronicleStore {
  constructor(indexedDB = globalThis.indexedDB) {
    this.indexedDB_ = indexedDB;
    this.opened_ = null;
  }

  open_() {
    this.opened_ ??= new Promise((resolve, reject) => {
      const request = this.indexedDB_.open(kDatabase, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(kStore);
      request.onsuccess = () => {
        const db = request.result;
        const forget = () => {
          if (this.opened_ === opened) this.opened_ = null;
        };
        db.onclose = forget;
        // Another tab wants a newer database, or to delete this one: let it.
        db.onversionchange = () => {
          forget();
          db.close();
        };
        resolve(db);
      };
      request.onerror = () => reject(request.error);
      request.onblocked = () => reject(new Error("the browser's storage is held by another tab"));
    });
    const opened = this.opened_;
    opened.catch(() => {
      if (this.opened_ === opened) this.opened_ = null;
    });
    return opened;
  }

  // Runs `use(db)` (which starts a transaction at once) on an open connection; a connection the
  // browser closed under the page is replaced once.
  async withDatabase_(use) {
    for (let attempt = 0; ; attempt += 1) {
      const opened = this.open_();
      const db = await opened;
      try {
        return await use(db);
      } catch (error) {
        if (attempt > 0 || error?.name !== "InvalidStateError") throw error;
        if (this.opened_ === opened) this.opened_ = null;
      }
    }
  }

  read() {
    return this.transaction_("readonly", {}, (files, done) => {
      const request = files.get(kChronicleName);
      request.onsuccess = () => done(request.result ? new Uint8Array(request.result) : new Uint8Array(0));
    });
  }

  // The lease of the page's own lock between tabs (where the browser gives no Web Locks), kept
  // beside the chronicle: { owner, expires }. One read-write transaction looks and takes, so that
  // two tabs never both see it free. Resolves with true when `owner` holds it until `expires`.
  takeLease(owner, now, expires) {
    return this.transaction_("readwrite", {}, (files, done) => {
      const request = files.get(kLeaseName);
      request.onsuccess = () => {
        const lease = request.result;
        const free = !lease || lease.owner === owner || lease.expires <= now;
        if (free) files.put({ owner, expires }, kLeaseName);
        done(free);
      };
    });
  }

  dropLease(owner) {
    return this.transaction_("readwrite", {}, (files) => {
      const request = files.get(kLeaseName);
      request.onsuccess = () => {
        if (request.result?.owner === owner) files.delete(kLeaseName);
      };
    });
  }

  // Resolves once the transaction is durable (its complete event), rejects when it failed.
  write(bytes) {
    return this.transaction_("readwrite", { durability: "strict" }, (files) => {
      files.put(bytes.slice().buffer, kChronicleName);
    });
  }

  // One transaction on the chronicle's store: `body(files, done)` makes its requests and may give
  // done(value) the value to resolve with once the transaction is complete; a transaction that
  // fails or is aborted rejects.
  transaction_(mode, options, body) {
    return this.withDatabase_((db) => new Promise((resolve, reject) => {
      const transaction = db.transaction(kStore, mode, options);
      let value;
      body(transaction.objectStore(kStore), (result) => { value = result; });
      transaction.oncomplete = () => resolve(value);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error ?? new Error("the browser's storage gave up the change"));
    }));
  }
}

// Runs `job` while holding the chronicle lock of every tab of the origin; `signal` gives up a
// request not granted yet.
export function withChronicleLock(locks, job, signal = undefined) {
  return locks.request(kLockName, { mode: "exclusive", ...(signal && { signal }) }, job);
}

export class Disk {
  // `store`: a ChronicleStore (or one alike); `locks`: navigator.locks, or the page's own lock
  // where the browser has none; `fetchText(name)`: the bytes of a shipped text.
  constructor({ store, locks, fetchText }) {
    this.store = store;
    this.locks_ = locks;
    this.fetchText_ = fetchText;
    this.texts_ = null;
    this.held_ = null;    // the lock of a save in progress: { fs, release }
    this.asking_ = null;  // a save's request for the lock, not granted yet: { fs, controller }
    // A chronicle a save could not store: kept for the player to export, and stored by the next
    // save that succeeds.
    this.unsaved = null;
  }

  // The texts and the stored chronicle, ready to be put into a program's disk. A chronicle the
  // page could not store is the one the program gets.
  async contents() {
    this.texts_ ??= Promise.all(kTextNames.map(async (name) => [name, await this.fetchText_(name)]));
    const [texts, chronicle] = await Promise.all([this.texts_, this.unsaved?.slice() ?? this.store.read()]);
    return { texts, chronicle };
  }

  // Fills a program's /disk (in its preRun) with what contents() gave.
  static fill(fs, { texts, chronicle }) {
    fs.mkdir(kDiskPath);
    for (const [name, bytes] of texts) fs.writeFile(`${kDiskPath}/${name}`, bytes);
    fs.writeFile(kChroniclePath, chronicle);
  }

  // The save's lock: resolves when this tab holds it and the program's disk has the latest
  // stored chronicle. A stored chronicle that cannot be read leaves the program's own (read at
  // the menu) in place: the save goes on, and storing it says whether it could be kept. Rejects
  // when the lock cannot be had at all, or when the request was given up.
  lockChronicle(fs) {
    if (this.held_ || this.asking_) return Promise.reject(new Error("the chronicle is locked already"));
    const controller = new AbortController();
    const asking = { fs, controller };
    this.asking_ = asking;
    return new Promise((resolve, reject) => {
      withChronicleLock(this.locks_, async () => {
        // Granted to a program that has ended since it asked: let go at once.
        const givenUp = () => controller.signal.aborted && (reject(controller.signal.reason), true);
        if (givenUp()) return;
        const chronicle = this.unsaved ?? (await this.store.read().catch(() => null));
        if (givenUp()) return;
        if (chronicle) fs.writeFile(kChroniclePath, chronicle);
        await new Promise((release) => {
          this.asking_ = null;
          this.held_ = { fs, release };
          resolve();
        });
      }, controller.signal).catch((error) => {
        if (this.asking_ === asking) this.asking_ = null;
        reject(error);
      });
    });
  }

  // Stores the program's new chronicle, then lets the other tabs have the lock. One that cannot
  // be stored is kept in `unsaved` (and the promise rejects), so that nothing of it is lost.
  async unlockChronicle() {
    const held = this.held_;
    if (!held) throw new Error("the chronicle is not locked");
    const bytes = held.fs.readFile(kChroniclePath);
    try {
      await this.store.write(bytes);
      this.unsaved = null;
    } catch (error) {
      this.unsaved = bytes.slice();
      throw error;
    } finally {
      this.held_ = null;
      held.release();
    }
  }

  // A program that ended inside a save lets the lock go, storing nothing: its disk may hold
  // half a change. A request of its own not granted yet is given up.
  releaseAbandoned(fs) {
    if (this.asking_?.fs === fs) {
      this.asking_.controller.abort();
      this.asking_ = null;
    }
    if (this.held_?.fs !== fs) return;
    const { release } = this.held_;
    this.held_ = null;
    release();
  }

  // Replaces the stored chronicle with `bytes` (an import), under the lock.
  replaceChronicle(bytes) {
    return withChronicleLock(this.locks_, async () => {
      await this.store.write(bytes);
      this.unsaved = null;
    });
  }
}
