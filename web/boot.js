// The page's first script: it starts the page's modules and, when one of them cannot be had (a
// file the server would not give, an interrupted first visit), says so in the bar, where the
// page would otherwise stay blank without a word. It imports nothing itself, so that it runs
// whatever else fails.
import("./main.js").catch((error) => {
  const message = document.getElementById("message");
  if (message) {
    message.textContent = `The game cannot start: a file of the page could not be loaded ` +
      `(${error?.message ?? error}). Reload the page; if it stays so, the site on its server is ` +
      "incomplete.";
  }
  window.iskarnPage = { failed: String(error) };
});
