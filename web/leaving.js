// Leaving the page (closing the tab, reloading, going elsewhere) ends the running program as a
// closed window would: what the game has not saved is lost. While the player's own game is in
// play the browser asks first; the title, the menu, a game just saved and a watched recording
// lose nothing.

// Whether ending the sitting now would lose a game: `running` a sitting, `program` its running
// program, `watched` the recording it plays (null for the player's own), `typedSinceSave`
// whether the player has typed in that program since it started or last stored the chronicle
// (a game program untouched, or just saved, holds nothing to lose).
export function losesAGame({ running, program, watched, typedSinceSave }) {
  return running && program === "ISKARN30" && watched === null && typedSinceSave;
}

// Has the browser ask before the page is left while `inGame()` holds. Browsers show their own
// question; the page only says that there is something to lose.
export function askBeforeLeaving(target, inGame) {
  target.addEventListener("beforeunload", (event) => {
    if (!inGame()) return;
    event.preventDefault();
    event.returnValue = "";  // what older engines look at instead
  });
}
