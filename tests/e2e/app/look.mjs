// Holding the real window still for a picture: every running animation (pseudo-elements' too) paused at
// one fixed time, transitions run to their end, fonts loaded and the caret hidden; nothing is hidden.
// Shared by the look test and the idle benchmark.
import { sleep } from './driver.mjs';

// The caret blinks on its own clock and is not an animation the page can pause.
const NO_CARET = `
  if (!document.getElementById('look-no-caret')) {
    const s = document.createElement('style');
    s.id = 'look-no-caret';
    s.textContent = '*, *::before, *::after { caret-color: transparent !important; }';
    document.head.append(s);
  }`;

/** Elements (and their ::before / ::after) whose style names an animation that getAnimations() does not
 * return: such an animation could not be paused, and a picture of it would depend on when it was taken. */
export const UNCOVERED = `
  const seen = new Set(document.getAnimations().map((a) => a.effect && a.effect.target
    ? a.effect.target.tagName + '|' + a.effect.target.className + '|' + (a.effect.pseudoElement || '') : ''));
  const missing = [];
  const boxes = [...document.querySelectorAll('*')].filter((e) => e.getClientRects().length);
  for (const el of boxes) {
    for (const pseudo of ['', '::before', '::after']) {
      const cs = getComputedStyle(el, pseudo || null);
      if (cs.animationName === 'none' || cs.display === 'none' || (pseudo && cs.content === 'none')) continue;
      if (cs.animationPlayState === 'paused') continue;
      const key = el.tagName + '|' + el.className + '|' + pseudo;
      if (!seen.has(key)) missing.push(key + ' ' + cs.animationName);
    }
  }
  return missing;`;

/** Every CSS transition to its end and every animation paused at `atMs` of its own time line. */
export async function freeze(driver, atMs) {
  const r = await driver.run(`
    ${NO_CARET}
    await document.fonts.ready;
    for (const a of document.getAnimations()) {
      if (typeof CSSTransition !== 'undefined' && a instanceof CSSTransition) a.finish();
      else { a.pause(); a.currentTime = args[0]; }
    }
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return document.getAnimations().filter((a) => a.playState === 'running').length;`, [atMs]);
  if (!('ok' in r)) throw new Error(`freezing the page failed: ${JSON.stringify(r.err)}`);
  if (r.ok !== 0) throw new Error(`${r.ok} animations still run after freezing`);
  await sleep(150); // the web process draws the paused frame
}

/** Every running animation paused where it stands (kept in the page for `resumeAll`); returns how many. */
export async function pauseAll(driver) {
  const r = await driver.run(`
    window.__pausedAll = document.getAnimations().filter((a) => a.playState === 'running');
    for (const a of window.__pausedAll) a.pause();
    return window.__pausedAll.length;`);
  if (!('ok' in r)) throw new Error(`pausing failed: ${JSON.stringify(r.err)}`);
  return r.ok;
}

/** Lets the animations that `pauseAll` paused run on (finished ones are not played again). */
export async function resumeAll(driver) {
  const r = await driver.run(`
    for (const a of window.__pausedAll ?? []) if (a.playState === 'paused') a.play();
    window.__pausedAll = [];
    return true;`);
  if (!r.ok) throw new Error(`resuming failed: ${JSON.stringify(r.err)}`);
}
