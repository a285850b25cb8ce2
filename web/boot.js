// The page's first script: it starts the page's modules and, when one of them cannot be had (a
// file the server would not give, an interrupted first visit), says so in the bar, where the
// page would otherwise stay blank without a word. It imports nothing itself, so that it runs
// whatever else fails, and it is a classic script, not a module: a page opened as a file (whose
// modules the browser refuses to load) still runs it and is told how to serve the site.
// It also asks for the large files every visit needs at once, before the modules are read: the
// page's modules take these answers (main.js, siteFile) instead of asking again. A preload link
// would not do: WebKit's fetch() does not take a preloaded answer and downloads the file twice.
"use strict";
{
  const message = document.getElementById("message");
  const say = (text) => {
    if (message) message.textContent = text;
  };
  if (location.protocol === "file:") {
    // Its controls would do nothing: the message alone has the bar.
    for (const control of document.querySelectorAll("#bar > :not(#message, a)")) control.hidden = true;
    say("This page must be served, not opened as a file: run make play-web and open " +
      "http://127.0.0.1:8080/");
    window.iskarnPage = { failed: "opened as a file" };
  } else {
    const kEarlyFiles = ["iskarn.wasm", "picture.wasm", "glyphs.bin", "IS01.TXT", "IS02.TXT"];
    window.iskarnDownloads = new Map(kEarlyFiles.map((name) => {
      const answer = fetch(name);
      answer.catch(() => {});  // the module that takes it hears of a failure; none is unhandled
      return [name, answer];
    }));
    import("./main.js").catch((error) => {
      say(`The game cannot start: a file of the page could not be loaded ` +
        `(${error?.message ?? error}). Reload the page; if it stays so, the site on its server ` +
        "is incomplete.");
      window.iskarnPage = { failed: String(error) };
    });
  }
}
