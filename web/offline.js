// Offline play: registers the service worker that keeps the site, and takes a new version of the
// site at the start of a visit. A visit runs one version only: when the worker finds a new version
// while the player has not yet pressed or tapped anything, the page switches to it at once (the
// worker agrees only when no other page of the site runs); otherwise the new version starts with
// the next visit.
const kSwitchRequest = "iskarn-switch-version";

export function keepSiteOffline({ serviceWorker = globalThis.navigator?.serviceWorker } = {}) {
  if (!serviceWorker) return Promise.resolve(null);
  let touched = false;
  const touch = () => {
    touched = true;
  };
  for (const type of ["keydown", "pointerdown", "drop"]) {
    addEventListener(type, touch, { capture: true, once: true });
  }
  // A page that no worker serves is the site's first visit: its worker keeps this same version.
  const hadWorker = serviceWorker.controller !== null;
  const offer = (worker) => {
    if (hadWorker && !touched) worker.postMessage(kSwitchRequest);
  };
  serviceWorker.addEventListener("controllerchange", () => {
    if (hadWorker && !touched) location.reload();
  });
  return serviceWorker
    .register("service-worker.js", { updateViaCache: "none" })
    .then((registration) => {
      if (registration.waiting) offer(registration.waiting);
      registration.addEventListener("updatefound", () => {
        const worker = registration.installing;
        worker?.addEventListener("statechange", () => {
          if (worker.state === "installed") offer(worker);
        });
      });
      return registration;
    })
    .catch((error) => {
      // Without the worker the page still plays, online only.
      console.warn("The site cannot be kept for offline play:", error);
      return null;
    });
}
