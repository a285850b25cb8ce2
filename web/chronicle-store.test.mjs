// The chronicle's IndexedDB connection, closed by the browser under the page (site data cleared,
// the database deleted or upgraded elsewhere): the next access opens it again.
import assert from "node:assert/strict";
import { test } from "node:test";
import { ChronicleStore } from "./disk.js";

// Just enough IndexedDB: one database of one store, whose connections the test can close as the
// browser does (a closed connection's transaction() throws InvalidStateError).
class FakeIndexedDB {
  constructor() { this.files = new Map(); this.connections = []; }
  open() {
    const request = {};
    const db = {
      closed: false,
      close() { this.closed = true; },
      transaction: (name, mode) => {
        if (db.closed) throw new DOMException("The database connection is closing.", "InvalidStateError");
        const transaction = { objectStore: () => store };
        const done = () => setTimeout(() => transaction.oncomplete?.(), 0);
        const store = {
          get: (key) => {
            const got = {};
            setTimeout(() => { got.result = this.files.get(key); got.onsuccess?.(); done(); }, 0);
            return got;
          },
          put: (value, key) => { this.files.set(key, value); done(); },
          delete: (key) => { this.files.delete(key); done(); },
        };
        return transaction;
      },
    };
    this.connections.push(db);
    setTimeout(() => { request.result = db; request.onsuccess(); }, 0);
    return request;
  }
  // What the browser does when site data is cleared: every connection closed, its close event.
  closeAll() {
    for (const db of this.connections) {
      db.closed = true;
      db.onclose?.();
    }
  }
}

const bytesOf = (s) => new TextEncoder().encode(s);
const text = (bytes) => new TextDecoder().decode(bytes);

test("a connection the browser closed is opened again, whether or not it said so", async (t) => {
  for (const [name, closeQuietly] of [["with a close event", false], ["without one", true]]) {
    await t.test(name, async () => {
      const indexedDB = new FakeIndexedDB();
      const store = new ChronicleStore(indexedDB);
      await store.write(bytesOf("ONE\n"));
      if (closeQuietly) indexedDB.connections.forEach((db) => { db.closed = true; });
      else indexedDB.closeAll();
      await store.write(bytesOf("TWO\n"));
      assert.equal(text(await store.read()), "TWO\n");
      assert.equal(indexedDB.connections.length, 2);
    });
  }
});
