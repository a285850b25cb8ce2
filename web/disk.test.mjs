// The save's order: under the lock, read the latest stored chronicle into the program, and store
// the program's replacement before the lock goes to the next tab.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Disk } from "./disk.js";

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
const text = (bytes) => new TextDecoder().decode(bytes);
const bytesOf = (s) => new TextEncoder().encode(s);

// One lock name, granted in order of request, as navigator.locks does.
class FakeLocks {
  constructor() { this.tail = Promise.resolve(); }
  request(name, options, job) {
    const run = this.tail.then(() => job());
    this.tail = run.catch(() => {});
    return run;
  }
}
// A store that takes its time to answer, as IndexedDB does.
class SlowStore {
  constructor(initial = "") { this.bytes = bytesOf(initial); this.writes = 0; }
  async read() { await tick(); return this.bytes.slice(); }
  async write(bytes) { await tick(); await tick(); this.bytes = bytes.slice(); this.writes += 1; }
}
class FakeFs {
  constructor() { this.files = new Map(); }
  mkdir() {}
  writeFile(path, bytes) { this.files.set(path, bytes.slice()); }
  readFile(path) { return this.files.get(path); }
}
const texts = { fetchText: async (name) => bytesOf(`the text ${name}`) };

// What the game's save does: under the lock, add a record to the chronicle it reads.
async function save(disk, fs, record) {
  await disk.lockChronicle(fs);
  const old = text(fs.readFile("/disk/ISKARN90.LOG"));
  await tick();  // the program takes a while to write its new chronicle
  fs.writeFile("/disk/ISKARN90.LOG", bytesOf(old + record + "\n"));
  await disk.unlockChronicle();
}

test("a program's disk holds the texts and the stored chronicle, empty at first", async () => {
  const store = new SlowStore();
  const disk = new Disk({ store, locks: new FakeLocks(), ...texts });
  const fs = new FakeFs();
  Disk.fill(fs, await disk.contents());
  assert.equal(text(fs.readFile("/disk/IS01.TXT")), "the text IS01.TXT");
  assert.equal(text(fs.readFile("/disk/IS02.TXT")), "the text IS02.TXT");
  assert.equal(fs.readFile("/disk/ISKARN90.LOG").length, 0);
});

test("two tabs saving at once keep both records", async () => {
  const store = new SlowStore("OLD\n");
  const locks = new FakeLocks();
  // Each tab filled its program's disk before either saved: both disks hold the old chronicle.
  const tabs = [new Disk({ store, locks, ...texts }), new Disk({ store, locks, ...texts })];
  const disks = await Promise.all(tabs.map(async (tab) => {
    const fs = new FakeFs();
    Disk.fill(fs, await tab.contents());
    return fs;
  }));
  await Promise.all([save(tabs[0], disks[0], "FIRST"), save(tabs[1], disks[1], "SECOND")]);
  assert.equal(text(store.bytes), "OLD\nFIRST\nSECOND\n");
  assert.equal(store.writes, 2);
});

test("a program that ends inside a save lets the lock go and stores nothing", async () => {
  const store = new SlowStore("OLD\n");
  const locks = new FakeLocks();
  const disk = new Disk({ store, locks, ...texts });
  const fs = new FakeFs();
  await disk.lockChronicle(fs);
  fs.writeFile("/disk/ISKARN90.LOG", bytesOf("HALF"));
  disk.releaseAbandoned(fs);
  const other = new Disk({ store, locks, ...texts });
  await save(other, new FakeFs(), "NEXT");
  assert.equal(text(store.bytes), "OLD\nNEXT\n");
  await assert.rejects(disk.unlockChronicle(), /not locked/);
});

test("a lock granted to a program that ended while it waited is let go at once", async () => {
  const store = new SlowStore("OLD\n");
  const locks = new FakeLocks();
  const holder = new Disk({ store, locks, ...texts });
  const holderFs = new FakeFs();
  await holder.lockChronicle(holderFs);
  // The second tab's save waits; its program is stopped before the lock comes.
  const stopped = new Disk({ store, locks, ...texts });
  const stoppedFs = new FakeFs();
  const asked = stopped.lockChronicle(stoppedFs);
  await tick();
  stopped.releaseAbandoned(stoppedFs);
  holderFs.writeFile("/disk/ISKARN90.LOG", bytesOf("OLD\nFIRST\n"));
  await holder.unlockChronicle();
  await asked.catch(() => {});
  assert.equal(stopped.held_, null);
  // Every later save in every tab still gets the lock.
  await save(new Disk({ store, locks, ...texts }), new FakeFs(), "NEXT");
  assert.equal(text(store.bytes), "OLD\nFIRST\nNEXT\n");
});

test("a chronicle the store refuses is kept, given to the next program and stored by the next save", async () => {
  const store = new SlowStore("OLD\n");
  const disk = new Disk({ store, locks: new FakeLocks(), ...texts });
  const refusing = store.write;
  store.write = async () => { throw new Error("QuotaExceededError"); };
  await assert.rejects(save(disk, new FakeFs(), "KEPT"), /QuotaExceededError/);
  assert.equal(text(store.bytes), "OLD\n");
  assert.equal(text(disk.unsaved), "OLD\nKEPT\n");
  assert.equal(text((await disk.contents()).chronicle), "OLD\nKEPT\n");
  store.write = refusing;
  await save(disk, new FakeFs(), "NEXT");
  assert.equal(text(store.bytes), "OLD\nKEPT\nNEXT\n");
  assert.equal(disk.unsaved, null);
});
