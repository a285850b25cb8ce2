// The page's own lock between tabs, where the browser gives no Web Locks.
import assert from "node:assert/strict";
import { test } from "node:test";
import { PageLocks, kLeaseMs } from "./own-lock.js";

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

// The lease beside the chronicle, shared by the tabs, each call a transaction of its own.
class LeaseStore {
  constructor() { this.lease = null; }
  async takeLease(owner, now, expires) {
    await tick();
    if (this.lease && this.lease.owner !== owner && this.lease.expires > now) return false;
    this.lease = { owner, expires };
    return true;
  }
  async dropLease(owner) {
    await tick();
    if (this.lease?.owner === owner) this.lease = null;
  }
}
// The tabs' channel: what one posts, the others hear.
const channels = new Set();
class FakeChannel {
  constructor() { channels.add(this); }
  postMessage(data) {
    for (const other of channels) if (other !== this) setTimeout(() => other.onmessage?.({ data }), 0);
  }
}

test("two tabs' jobs never overlap, and the second starts as soon as the first lets go", async () => {
  const store = new LeaseStore();
  const tabs = [new PageLocks(store, { Channel: FakeChannel }), new PageLocks(store, { Channel: FakeChannel })];
  const log = [];
  const job = (name) => async () => {
    log.push(`${name} in`);
    await tick(); await tick();
    log.push(`${name} out`);
  };
  const started = performance.now();
  await Promise.all([tabs[0].request("l", {}, job("A")), tabs[1].request("l", {}, job("B"))]);
  assert.deepEqual(log, ["A in", "A out", "B in", "B out"]);
  assert.ok(performance.now() - started < kLeaseMs / 4, "the waiting tab was told, not left to look again");
  assert.equal(store.lease, null);
});

test("a lease left by a closed tab runs out, and a request given up while it waits rejects", async () => {
  const store = new LeaseStore();
  let now = 1000;
  store.lease = { owner: "a closed tab", expires: now + kLeaseMs };
  const locks = new PageLocks(store, { now: () => now, Channel: null });
  const controller = new AbortController();
  const givenUp = locks.request("l", { signal: controller.signal }, () => assert.fail("granted"));
  await tick(); await tick();
  controller.abort();
  await assert.rejects(givenUp, { name: "AbortError" });
  now += kLeaseMs;
  let ran = false;
  await locks.request("l", {}, async () => { ran = true; });
  assert.ok(ran);
});
