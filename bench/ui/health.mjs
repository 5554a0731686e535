// Health tab benchmark in the browser preview: the time from pressing the tab to the tab being in the
// document and painted, with a large vault against a 50-entry one opened the same way in the same run.
// Run from the repository root: node bench/ui/health.mjs
import { serveDist, launchBrowser } from '../../tests/e2e/browser/harness.mjs';
import { openSeeded, unlock, makeEntry } from '../../tests/e2e/browser/vault-seed.mjs';

const LARGE = Number(process.env.HEALTH_BENCH_COUNT) || 5000;
const SMALL = 50;
const SAMPLES = Number(process.env.HEALTH_BENCH_SAMPLES) || 9;
const DAY = 86400;

// Three in five weak, two in five sharing a password with a neighbour, three in ten not updated for
// 200 days: 5,000 entries list about 6,500 items, as a real vault of that size did.
function seedEntries(count) {
  const now = Math.floor(Date.now() / 1000);
  return Array.from({ length: count }, (_, i) => {
    const domain = `site${String(i).padStart(4, '0')}.example.com`;
    return makeEntry({
      id: i + 1, name: domain, domain, user: `user${i}@mail.test`, strength: i % 5,
      pass: i % 5 < 2 ? `Shared-${Math.floor(i / 5)}` : `Pw-${i}-${(i * 7919) % 10007}`,
      updated_at: i % 10 < 3 ? now - 200 * DAY : now,
    });
  });
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function openVault(browser, url, count) {
  const page = await openSeeded(browser, url, { entries: seedEntries(count) });
  // Before the lists were windowed, one press took tens of seconds on a busy machine.
  page.setDefaultTimeout(0);
  await unlock(page);
  return page;
}

// One press of the health tab, from the pool tab: the press's event time to the first moment the tab
// and its three sections are in the document, and to the end of the frame painted after that.
async function pressHealth(page) {
  await page.locator('.ntab', { hasText: '密码库' }).click();
  await page.locator('.pool-tab.active').waitFor();
  await page.waitForTimeout(100);
  const timing = page.evaluate(() => new Promise((resolve) => {
    let start;
    window.addEventListener('click', (e) => { start = e.timeStamp; }, { capture: true, once: true });
    const observer = new MutationObserver(() => {
      const tab = document.querySelector('.health-tab.active');
      if (start === undefined || !tab || tab.querySelectorAll('.h-section').length !== 3) return;
      observer.disconnect();
      const inDocument = performance.now() - start;
      requestAnimationFrame(() => setTimeout(() => resolve({ inDocument, painted: performance.now() - start }), 0));
    });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true });
  }));
  await page.locator('.ntab', { hasText: '健康检测' }).click();
  const result = await timing;
  result.items = await page.locator('.health-tab .h-item').count();
  const counts = await page.locator('.h-num').allTextContents();
  result.listed = counts.slice(1).reduce((sum, n) => sum + Number(n), 0);
  return result;
}

const server = await serveDist();
const browser = await launchBrowser();
try {
  const large = await openVault(browser, server.url, LARGE);
  const small = await openVault(browser, server.url, SMALL);
  const runs = { large: [], small: [] };
  // Interleaved, so that a busy moment of the shared machine falls on both sides alike.
  for (let i = 0; i < SAMPLES; i += 1) {
    runs.small.push(await pressHealth(small));
    runs.large.push(await pressHealth(large));
  }
  const fig = (key) => {
    const l = median(runs.large.map((r) => r[key]));
    const s = median(runs.small.map((r) => r[key]));
    return `${LARGE} entries ${l.toFixed(1)} ms, ${SMALL} entries ${s.toFixed(1)} ms, ratio ${(l / s).toFixed(2)}x`;
  };
  const items = (r) => `${r[0].listed} listed, ${r[0].items} drawn`;
  console.log(`health tab benchmark, median of ${SAMPLES} presses each ` +
    `(${LARGE} entries: ${items(runs.large)}; ${SMALL} entries: ${items(runs.small)})`);
  console.log(`  tab press to health tab in the document and painted: ${fig('painted')}`);
  console.log(`  tab press to health tab in the document: ${fig('inDocument')}`);
  await large.close();
  await small.close();
} finally {
  await browser.close();
  await server.close();
}
