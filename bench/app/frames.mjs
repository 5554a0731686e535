// Frame timing in the real window, taken in the page: a keystroke in the search field and a press on a
// row card, each from the input event to the page's document update and to the next frame after it; and
// the interval between frames while nothing happens.
export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Each key narrows or widens the list: "1", "12", "123", back to "", then "site", "site4", ...
export const KEYS = ['1', '2', '3', 'Backspace', 'Backspace', 'Backspace', 's', 'i', 't', 'e', '4', '9',
  'Backspace', 'Backspace', 'Backspace', 'Backspace', 'Backspace', 'Backspace', '7', 'Backspace'];
const KEY_CODES = { Backspace: '\uE003' };

// Armed in the page before each input: the event `start` starts the clock (its own time stamp, when the
// engine gives one on the page's clock); once the page has handled the event `kind`, `ready` must hold of
// the document; then the time to the next frame (an animation frame and the task after it) is taken too.
const ARM = `
  const [start, kind, ready] = arguments;
  window.__bench = new Promise((resolve, reject) => {
    let t0;
    window.addEventListener(start, (e) => {
      const now = performance.now();
      t0 = Math.abs(now - e.timeStamp) < 1000 ? Math.min(now, e.timeStamp) : now;
    }, { capture: true, once: true });
    // The page's own listener (on its root) has run, and React has committed its discrete update, by the
    // time the event bubbles to the window.
    window.addEventListener(kind, () => {
      queueMicrotask(() => {
        const inDocument = performance.now() - t0;
        if (!new Function(ready)()) reject(new Error('the document was not updated: ' + ready));
        requestAnimationFrame(() => setTimeout(() => resolve({ inDocument, frame: performance.now() - t0 }), 0));
      });
    }, { once: true });
  });
  return null;`;

async function collect(driver) {
  const r = await driver.run('return await window.__bench;');
  if (!r.ok) throw new Error(`measurement failed: ${JSON.stringify(r.err)}`);
  return r.ok;
}

/** Types KEYS into the pool's search field one by one; one {inDocument, frame} per key. The field is
 * emptied again at the end. */
export async function keystrokes(driver, ui, keys = KEYS) {
  const search = await ui.find('.vs-input');
  const out = [];
  let query = '';
  for (const key of keys) {
    query = key === 'Backspace' ? query.slice(0, -1) : query + key;
    const expect = `document.querySelector('.vs-input').value === ${JSON.stringify(query)}`;
    await driver.execute(ARM, ['keydown', 'input', `return ${expect};`]);
    await driver.request('POST', driver.s(`/element/${search}/value`), { text: KEY_CODES[key] ?? key });
    out.push(await collect(driver));
    await driver.execute('return new Promise((r) => setTimeout(r, 30));');
  }
  await ui.type('.vs-input', '');
  return out;
}

/** Presses one of the first five row cards `count` times, closing the card after each; one
 * {inDocument, frame} per press. */
export async function rowPresses(driver, ui, count) {
  const out = [];
  for (let i = 0; i < count; i++) {
    const row = await ui.find(`.pool-grid .pc:nth-child(${1 + (i % 5)})`);
    await driver.execute(ARM, ['click', 'click', "return !!document.querySelector('.card-backdrop .sc');"]);
    await driver.request('POST', driver.s(`/element/${row}/click`), {});
    out.push(await collect(driver));
    await driver.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      return null;`);
    await driver.waitFor("return !document.querySelector('.card-backdrop');");
    await driver.execute('return new Promise((r) => setTimeout(r, 100));');
  }
  return out;
}

/** The median interval between animation frames over `ms`, while the page is otherwise left alone. */
export async function frameInterval(driver, ms) {
  const r = await driver.run(`
    const stamps = [];
    await new Promise((resolve) => {
      const end = performance.now() + args[0];
      const tick = (t) => { stamps.push(t); if (t < end) requestAnimationFrame(tick); else resolve(); };
      requestAnimationFrame(tick);
    });
    return stamps.slice(1).map((t, i) => t - stamps[i]);`, [ms]);
  if (!r.ok) throw new Error(`frame timing failed: ${JSON.stringify(r.err)}`);
  return median(r.ok);
}
