// The real window (WebKitGTK under Xvfb) with a large vault: a keystroke in the search field and a press
// on a row card, timed in the page, in a 5,000-entry vault against the same in a 50-entry one (the floor:
// the same page doing the same work over few entries), each as a median with its ratio on one line.
import { Driver, tempDataHome } from '../../tests/e2e/app/driver.mjs';
import { PageUser } from '../../tests/e2e/app/ui.mjs';
import { seedVault } from './seed.mjs';

const LARGE = Number(process.env.WINDOW_BENCH_COUNT ?? 5000);
const SMALL = 50;
const CARD_SAMPLES = Number(process.env.WINDOW_BENCH_CARDS ?? 12);
const MASTER = 'bench master 1';
const TOOL = process.env.CINDREL_VAULT_TOOL;
if (!TOOL) throw new Error('CINDREL_VAULT_TOOL must name the vault_tool program');
// Each key narrows or widens the list: "1", "12", "123", back to "", then "site", "site4", ...
const KEYS = ['1', '2', '3', 'Backspace', 'Backspace', 'Backspace', 's', 'i', 't', 'e', '4', '9',
  'Backspace', 'Backspace', 'Backspace', 'Backspace', 'Backspace', 'Backspace', '7', 'Backspace'];
const KEY_CODES = { Backspace: '\uE003' };

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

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

async function measure(count) {
  const home = tempDataHome();
  seedVault(TOOL, home, count, MASTER);
  const driver = await Driver.start({ XDG_DATA_HOME: home });
  try {
    await driver.newSession();
    await driver.waitFor("return document.readyState === 'complete' && !!document.querySelector('.lock-page')");
    const ui = new PageUser(driver);
    await ui.type('.lock-page input[placeholder="输入主密码"]', MASTER);
    await ui.click('.lock-page .unlock-btn');
    await ui.waitScreen('vault');
    await ui.waitText('.pool-head', `密码库 ${count} 条`);
    await driver.execute('return new Promise((r) => setTimeout(r, 500));');

    const search = await ui.find('.vs-input');
    const keys = [];
    let query = '';
    for (const key of KEYS) {
      query = key === 'Backspace' ? query.slice(0, -1) : query + key;
      const expect = `document.querySelector('.vs-input').value === ${JSON.stringify(query)}`;
      await driver.execute(ARM, ['keydown', 'input', `return ${expect};`]);
      await driver.request('POST', driver.s(`/element/${search}/value`), { text: KEY_CODES[key] ?? key });
      keys.push(await collect(driver));
      await driver.execute('return new Promise((r) => setTimeout(r, 30));');
    }
    await ui.type('.vs-input', '');

    const cards = [];
    for (let i = 0; i < CARD_SAMPLES; i++) {
      const row = await ui.find(`.pool-grid .pc:nth-child(${1 + (i % 5)})`);
      await driver.execute(ARM, ['click', 'click', "return !!document.querySelector('.card-backdrop .sc');"]);
      await driver.request('POST', driver.s(`/element/${row}/click`), {});
      cards.push(await collect(driver));
      await driver.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        return null;`);
      await driver.waitFor("return !document.querySelector('.card-backdrop');");
      await driver.execute('return new Promise((r) => setTimeout(r, 100));');
    }
    return { keys, cards };
  } finally {
    await driver.stop();
  }
}

const large = await measure(LARGE);
const small = await measure(SMALL);
const line = (label, pick, from) => {
  const a = median(pick(large[from]));
  const b = median(pick(small[from]));
  console.log(`${label.padEnd(40)} ${String(LARGE).padStart(5)} entries ${a.toFixed(1).padStart(7)} ms` +
    `   ${SMALL} entries ${b.toFixed(1).padStart(7)} ms   ratio ${(a / b).toFixed(2)}x`);
};
console.log(`app/window: medians of ${KEYS.length} keystrokes and ${CARD_SAMPLES} row presses in WebKitGTK`);
line('app/window keystroke_to_list_in_document', (xs) => xs.map((x) => x.inDocument), 'keys');
line('app/window keystroke_to_next_frame', (xs) => xs.map((x) => x.frame), 'keys');
line('app/window row_press_to_card_in_document', (xs) => xs.map((x) => x.inDocument), 'cards');
line('app/window row_press_to_next_frame', (xs) => xs.map((x) => x.frame), 'cards');
