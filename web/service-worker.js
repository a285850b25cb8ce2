// The site kept for offline play. Each version of the site (site-files.js: every file with its
// SHA-256, made by the build) lives in a cache of its own, filled completely and checked file by
// file before the version is used, so that a visit runs one version only: the page, its scripts,
// the programs' .wasm, the glyphs and the texts all come from the same cache. A new version waits
// until no page of the old one runs (or the one page asks for it before its player has touched
// anything), then removes the old cache.
importScripts("site-files.js");

const kCachePrefix = "iskarn-site-";
const kCacheName = kCachePrefix + self.iskarnSite.version;
const kSwitchRequest = "iskarn-switch-version";

// The file of the site an address names (the scope's own address stands for the page), or null
// for an address outside the site.
function siteFileOf(url) {
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const relative = decodeURIComponent(url.pathname.slice(scope.pathname.length));
  return relative === "" ? "index.html" : relative;
}

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
}

// The file `name` as the fetch of `cache` mode gives it: { response, wrong }, `wrong` saying why
// it is not exactly the bytes the list names (null when it is), `otherVersion` when the server
// answered with another file.
async function fetchAndCheck(name, digest, cache) {
  const response = await fetch(new Request(name, { cache }));
  if (!response.ok) return { response, wrong: `${name}: the server answered ${response.status}` };
  const body = await response.clone().arrayBuffer();
  const got = hex(await crypto.subtle.digest("SHA-256", body));
  if (got === digest) return { response, wrong: null };
  return { response, wrong: `${name} is not the file of version ${kCacheName}`, otherVersion: true };
}

// One file of this version, as fetchAndCheck tells it. The HTTP cache's copy is taken first: on
// a first visit it is what the page has just fetched, so the site is not downloaded twice. A copy
// that is not this version's (an older one the HTTP cache kept) is fetched once more from the
// server itself.
async function fetchChecked(name, digest) {
  const first = await fetchAndCheck(name, digest, "default");
  return first.wrong ? fetchAndCheck(name, digest, "no-store") : first;
}

async function keepThisVersion() {
  const names = Object.keys(self.iskarnSite.files);
  // Anything but exactly the listed bytes fails the whole version.
  const responses = await Promise.all(names.map(async (name) => {
    const { response, wrong } = await fetchChecked(name, self.iskarnSite.files[name]);
    if (wrong) throw new Error(wrong);
    return response;
  }));
  // Only a complete, checked set goes in; a cache of this name left by a failed try is replaced.
  await caches.delete(kCacheName);
  const cache = await caches.open(kCacheName);
  await Promise.all(names.map((name, i) => cache.put(name, responses[i])));
}

self.addEventListener("install", (event) => {
  event.waitUntil(keepThisVersion());
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((keys) =>
        Promise.all(
          keys
            .filter((key) => key.startsWith(kCachePrefix) && key !== kCacheName)
            .map((key) => caches.delete(key)),
        ),
      ),
  );
});

// A page whose player has not yet pressed anything may take the new version at once; with any
// other page of the site open, the old version stays until they are closed.
self.addEventListener("message", (event) => {
  if (event.data !== kSwitchRequest) return;
  event.waitUntil(
    self.clients.matchAll({ type: "window", includeUncontrolled: true }).then((pages) => {
      if (pages.length <= 1) return self.skipWaiting();
      return undefined;
    }),
  );
});

// A file of this version is gone from its cache, and the server holds another version's: a visit
// never runs two versions, so this one is given up whole. Its cache goes and the worker
// unregisters, so that the next load takes the new version from the server, every file of it;
// the page itself is loaded again at once, a file it asks for fails.
async function giveUpThisVersion(request, why) {
  const keys = await caches.keys();
  await Promise.all(keys.filter((key) => key.startsWith(kCachePrefix)).map((key) => caches.delete(key)));
  await self.registration.unregister();
  if (request.mode === "navigate") {
    return new Response('<!doctype html><meta charset="utf-8"><meta http-equiv="refresh" content="0">' +
      "<title>The ISKARN</title><p>The site has a new version: it is being loaded.</p>",
    { headers: { "Content-Type": "text/html; charset=utf-8" } });
  }
  return new Response(`${why}: reload the page to take the site's new version`,
    { status: 503, statusText: "Another version's file", headers: { "Content-Type": "text/plain" } });
}

async function answer(request, name) {
  const cache = await caches.open(kCacheName);
  const kept = await cache.match(name);
  if (kept) return kept;
  // The browser may have cleared the cache under the running worker: the server's copy, only
  // while it is still this version's file.
  let fresh;
  try {
    fresh = await fetchChecked(name, self.iskarnSite.files[name]);
  } catch {
    return fetch(request);  // offline: as the browser would answer
  }
  if (fresh.otherVersion) return giveUpThisVersion(request, fresh.wrong);
  if (fresh.wrong) return fresh.response;  // the server failing: its own answer
  await cache.put(name, fresh.response.clone()).catch(() => {});
  return fresh.response;
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const name = siteFileOf(new URL(request.url));
  if (name === null || !(name in self.iskarnSite.files)) return;
  event.respondWith(answer(request, name));
});
