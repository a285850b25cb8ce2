// The page's layout as a phone shows it, measured inside the page by a tab of any engine (a
// puppeteer page, or a tab of engines.mjs): where the bar's controls, its message, the picture
// and the touch keys lie, and the checks that every control can be reached and nothing is cut.
import assert from "node:assert/strict";

// Shows the controls that appear only in some moments (Undo after an import, Install when the
// browser offers it), so that the bar is measured at its fullest. Start again is not the bar's: it
// shows over the stage at the end of a sitting.
export function showEveryControl() {
  for (const id of ["undo-import", "install"]) document.getElementById(id).hidden = false;
}

// In the page: the bar's shown controls and its message, each with its box, whether its text is
// cut (more to scroll than it shows), and whether a tap at its middle reaches it; the picture's
// and its stage's boxes; the viewport.
export function barLayout() {
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  const measured = (e, name) => {
    const at = box(e);
    const hit = document.elementFromPoint((at.left + at.right) / 2, (at.top + at.bottom) / 2);
    return { name, ...at, shown: at.width > 0 && at.height > 0,
      cut: e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1,
      reached: !!hit && (hit === e || e.contains(hit)) };
  };
  const bar = document.getElementById("bar");
  const controls = [...bar.querySelectorAll("button, label, select, a")]
    .filter((e) => !e.closest("[hidden]") && getComputedStyle(e).display !== "none")
    .map((e) => measured(e, e.id || e.textContent.trim()));
  const message = document.getElementById("message");
  return { controls, message: { text: message.textContent, ...measured(message, "the message") },
    picture: box(document.getElementById("screen")), stage: box(document.getElementById("stage")),
    viewport: { width: innerWidth, height: innerHeight } };
}

// In the page: the boxes of the Esc key and of the compass's nine keys.
export function escAndCompass() {
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  };
  return { esc: box(document.querySelector('#touch-keys button[aria-label="Escape"]')),
    compass: [...document.querySelectorAll("#touch-keys .touch-compass button")].map(box) };
}

const inside = (item, viewport) => item.left >= -0.5 && item.top >= -0.5 &&
  item.right <= viewport.width + 0.5 && item.bottom <= viewport.height + 0.5;

// Each shown control and the message lie whole inside the viewport, uncovered, their text uncut.
export function assertBarReachable(layout, what) {
  const { controls, message, viewport } = layout;
  for (const item of [...controls.filter((control) => control.shown), message]) {
    assert.ok(item.shown, `${what}: ${item.name} is not shown`);
    assert.ok(inside(item, viewport), `${what}: ${item.name} lies off the screen ` +
      `(${item.left},${item.top} to ${item.right},${item.bottom} in ${viewport.width} x ${viewport.height})`);
    assert.ok(item.reached, `${what}: a tap on ${item.name} reaches something else`);
    assert.ok(!item.cut, `${what}: ${item.name} is cut short`);
  }
}

// The Esc key lies at least a key's width from every key of the compass.
export function assertEscApart({ esc, compass }, what) {
  assert.equal(compass.length, 9, `${what}: the compass`);
  for (const key of compass) {
    const apart = Math.max(key.left - esc.right, esc.left - key.right, key.top - esc.bottom, esc.top - key.bottom);
    assert.ok(apart >= key.right - key.left, `${what}: Esc lies ${apart} px from a compass key`);
  }
}

// The picture standing: the whole width, and all the height its stage leaves it, so that its
// cells are clearly taller than a 4:3 picture's of that width.
export function assertPictureFillsStanding({ picture, stage, viewport }, what) {
  assert.ok(Math.abs(picture.width - viewport.width) < 1, `${what}: the picture is ${picture.width} wide`);
  assert.ok(Math.abs(picture.top - stage.top) < 1 && Math.abs(picture.bottom - stage.bottom) < 1,
    `${what}: the picture (${picture.top} to ${picture.bottom}) leaves some of its stage (${stage.top} to ${stage.bottom}) black`);
  const cellHeight = picture.height / 25;
  const fourThirds = (picture.width * 3) / 4 / 25;
  assert.ok(cellHeight >= fourThirds * 1.1,
    `${what}: the cells are ${picture.width / 80} x ${cellHeight} px, a 4:3 picture's ${fourThirds} px tall`);
}
