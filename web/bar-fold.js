// The page's bar folded behind one menu key on a touch screen, whose width holds no row of all
// its controls and whose height has none to spare for more rows: the key opens them over the
// page and closes them again; a control used, or a tap elsewhere, closes them too. The message
// and Start again stay outside the fold, and the licence's link shows with it (touch.css lays it
// out; on other screens there is no fold and the key is not shown).
export function foldBar(bar, key) {
  const setOpen = (open) => {
    bar.classList.toggle("open", open);
    key.setAttribute("aria-expanded", String(open));
  };
  key.addEventListener("click", () => setOpen(!bar.classList.contains("open")));
  const fold = document.getElementById(key.getAttribute("aria-controls"));
  // A button used, or a choice made (a box ticked, a speed or a file picked).
  fold.addEventListener("click", (event) => {
    if (event.target.closest("button, a")) setOpen(false);
  });
  fold.addEventListener("change", () => setOpen(false));
  document.addEventListener("pointerdown", (event) => {
    if (!bar.contains(event.target)) setOpen(false);
  });
}
