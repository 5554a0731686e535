// Pool rendering benchmark in the browser preview: 5,000 seeded entries; the time the pool takes to
// appear after an unlock and the time from a keystroke in the search field to the updated list.
// Run from the repository root after `npx vite build` in ui/: node bench/ui/pool.mjs
import { serveDist, launchBrowser } from '../../tests/e2e/browser/harness.mjs';
import { openSeeded, makeEntry, MASTER } from '../../tests/e2e/browser/vault-seed.mjs';

const COUNT = Number(process.env.POOL_BENCH_COUNT) || 5000;
const SAMPLES = 20;
const GROUPS = ['工作', '金融', '社交', '游戏', '购物', '学习'];

function seedEntries() {
  const list = [];
  for (let i = 0; i < COUNT; i += 1) {
    const domain = `site${String(i).padStart(4, '0')}.example.com`;
    list.push(makeEntry({
      id: i + 1, name: domain, domain, user: `user${i}@mail.test`, note: i % 3 === 0 ? `备注 ${i}` : null,
      group: GROUPS[i % GROUPS.length], rarity: ['S', 'A', 'B'][i % 3], strength: i % 5,
      pass: `Pw-${i}-${(i * 7919) % 10007}`,
    }));
  }
  return list;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function measureUnlock(page) {
  await page.locator('input.pwd-input[placeholder="输入主密码"]').fill(MASTER);
  // Watches, in the page, for the rows to exist and for the vault view to be shown, each followed by a frame.
  const timing = page.evaluate(({ count }) => new Promise((resolve) => {
    let start = performance.now();
    window.addEventListener('click', (e) => { start = e.timeStamp; }, { capture: true, once: true });
    const out = {};
    const afterFrame = (key) => requestAnimationFrame(() => setTimeout(() => {
      out[key] = performance.now() - start;
      if (out.rowsMs !== undefined && out.shownMs !== undefined) resolve(out);
    }, 0));
    let shownAt;
    const check = () => {
      const layout = document.querySelector('.vault-layout');
      const head = document.querySelector('.pool-head');
      if (out.rowsAt === undefined && head?.textContent === `密码库 ${count} 条` && document.querySelector('.pool-grid .pc')) {
        out.rowsAt = performance.now() - start;
        afterFrame('rowsMs');
      }
      if (shownAt === undefined && layout && getComputedStyle(layout).display !== 'none') {
        shownAt = performance.now();
        out.shownAfterMs = shownAt - start;
        requestAnimationFrame(() => setTimeout(() => {
          out.shownMs = performance.now() - start;
          out.showFrameMs = performance.now() - shownAt;
          if (out.rowsMs !== undefined) resolve(out);
        }, 0));
      }
    };
    new MutationObserver(check).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  }), { count: COUNT });
  await page.locator('.unlock-btn').click();
  return timing;
}

async function measureKeystrokes(page) {
  await page.locator('.vs-input').click();
  // Each key narrows or widens the list: "1", "12", "123", back to "", then "site", "site4", ...
  const keys = ['1', '2', '3', 'Backspace', 'Backspace', 'Backspace', 's', 'i', 't', 'e', '4', '9',
    'Backspace', 'Backspace', 'Backspace', 'Backspace', 'Backspace', 'Backspace', '7', 'Backspace'];
  const times = [];
  for (const key of keys.slice(0, SAMPLES)) {
    // Armed in the page before the key is sent. The field's input event runs the filter and React's
    // render synchronously, so the task after it sees the updated list; the frame after that is painted.
    await page.evaluate(() => {
      window.__benchKey = new Promise((resolve) => {
        let t0;
        window.addEventListener('keydown', (e) => { t0 = e.timeStamp; }, { capture: true, once: true });
        let tInput;
        window.addEventListener('input', () => { tInput = performance.now(); }, { capture: true, once: true });
        // React renders a discrete event's update in a microtask right after its own listener, so by the
        // time the event bubbles to the window the list in the document is the new one.
        window.addEventListener('input', () => {
          queueMicrotask(() => {
            const handled = performance.now() - tInput;
            const updated = performance.now() - t0;
            requestAnimationFrame(() => setTimeout(() => resolve({ handled, updated, painted: performance.now() - t0 }), 0));
          });
        }, { once: true });
      });
    });
    await page.keyboard.press(key);
    times.push(await page.evaluate(() => window.__benchKey));
    await page.waitForTimeout(30);
  }
  return times;
}

const server = await serveDist();
const browser = await launchBrowser();
try {
  const page = await openSeeded(browser, server.url, { entries: seedEntries() });
  const unlock = await measureUnlock(page);
  const visible = await page.locator('.pool-grid .pc').count();
  const keys = await measureKeystrokes(page);
  console.log(`pool benchmark, ${COUNT} entries (${visible} row cards rendered)`);
  console.log(`  rows in the document after the unlock press: ${unlock.rowsMs.toFixed(1)} ms (frame included)`);
  console.log(`  vault view shown (after the 1,800 ms success screen): frame took ${unlock.showFrameMs.toFixed(1)} ms`);
  const handled = keys.map((k) => k.handled);
  const updated = keys.map((k) => k.updated);
  console.log(`  input event to updated list (filter, render and commit), median of ${keys.length}: ` +
    `${median(handled).toFixed(1)} ms (max ${Math.max(...handled).toFixed(1)})`);
  const painted = keys.map((k) => k.painted);
  console.log(`  key press to updated list in the document, median of ${keys.length}: ${median(updated).toFixed(1)} ms` +
    ` (min ${Math.min(...updated).toFixed(1)}, max ${Math.max(...updated).toFixed(1)})`);
  console.log(`  keystroke to the next frame after it, median: ${median(painted).toFixed(1)} ms` +
    ' (includes painting the whole animated window without a GPU)');
  await page.close();
} finally {
  await browser.close();
  await server.close();
}
