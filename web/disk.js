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

// The chronicle in IndexedDB: one record, its bytes. A missing one is empty, as a fresh disk's.
export class ChronicleStore {
  constructor(indexedDB = globalThis.indexedDB) {
    this.opened_ = new Promise((resolve, reject) => {
      const request = indexedDB.open(kDatabase, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(kStore);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  async read() {
    const db = await this.opened_;
    return new Promise((resolve, reject) => {
      const request = db.transaction(kStore, "readonly").objectStore(kStore).get(kChronicleName);
      request.onsuccess = () => resolve(request.result ? new Uint8Array(request.result) : new Uint8Array(0));
      request.onerror = () => reject(request.error);
    });
  }

  // Resolves once the transaction is durable (its complete event), rejects when it failed.
  async write(bytes) {
    const db = await this.opened_;
    return new Promise((resolve, reject) => {
      const transaction = db.transaction(kStore, "readwrite", { durability: "strict" });
      transaction.objectStore(kStore).put(bytes.slice().buffer, kChronicleName);
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error ?? new Error("the chronicle was not stored"));
    });
  }
}

// Runs `job` while holding the chronicle lock of every tab of the origin.
export function withChronicleLock(locks, job) {
  return locks.request(kLockName, { mode: "exclusive" }, job);
}

export class Disk {
  // `store`: a ChronicleStore (or one alike); `locks`: navigator.locks; `fetchText(name)`: the
  // bytes of a shipped text.
  constructor({ store, locks, fetchText }) {
    this.store = store;
    this.locks_ = locks;
    this.fetchText_ = fetchText;
    this.texts_ = null;
    this.held_ = null;  // the lock of a save in progress: { fs, release }
  }

  // The texts and the stored chronicle, ready to be put into a program's disk.
  async contents() {
    this.texts_ ??= Promise.all(kTextNames.map(async (name) => [name, await this.fetchText_(name)]));
    const [texts, chronicle] = await Promise.all([this.texts_, this.store.read()]);
    return { texts, chronicle };
  }

  // Fills a program's /disk (in its preRun) with what contents() gave.
  static fill(fs, { texts, chronicle }) {
    fs.mkdir(kDiskPath);
    for (const [name, bytes] of texts) fs.writeFile(`${kDiskPath}/${name}`, bytes);
    fs.writeFile(kChroniclePath, chronicle);
  }

  // The save's lock: resolves when this tab holds it and the program's disk has the latest
  // stored chronicle.
  lockChronicle(fs) {
    if (this.held_) return Promise.reject(new Error("the chronicle is locked already"));
    return new Promise((resolve, reject) => {
      withChronicleLock(this.locks_, async () => {
        const chronicle = await this.store.read();
        fs.writeFile(kChroniclePath, chronicle);
        await new Promise((release) => {
          this.held_ = { fs, release };
          resolve();
        });
      }).catch(reject);
    });
  }

  // Stores the program's new chronicle, then lets the other tabs have the lock.
  async unlockChronicle() {
    const held = this.held_;
    if (!held) throw new Error("the chronicle is not locked");
    try {
      await this.store.write(held.fs.readFile(kChroniclePath));
    } finally {
      this.held_ = null;
      held.release();
    }
  }

  // A program that ended inside a save lets the lock go, storing nothing: its disk may hold
  // half a change.
  releaseAbandoned(fs) {
    if (this.held_?.fs !== fs) return;
    const { release } = this.held_;
    this.held_ = null;
    release();
  }

  // Replaces the stored chronicle with `bytes` (an import), under the lock.
  replaceChronicle(bytes) {
    return withChronicleLock(this.locks_, () => this.store.write(bytes));
  }
}
