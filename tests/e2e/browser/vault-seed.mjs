// Seeding the browser preview's storage for the pool, form and health tests, and the steps that
// take a page from load to the vault view.
import { pbkdf2Sync, randomBytes } from 'node:crypto';

export const MASTER = 'correct horse 1';
const TAG = 'pbkdf2-sha256';

// A preview verifier with few iterations, so an unlock in a test costs nothing.
export function previewVerifier(password, iterations = 1000) {
  const salt = randomBytes(16);
  const hash = pbkdf2Sync(password, salt, iterations, 32, 'sha256');
  return [TAG, iterations, salt.toString('base64'), hash.toString('base64')].join('$');
}

let nextId = 1;
export function makeEntry(fields) {
  const id = fields.id ?? nextId++;
  return {
    icon: 'X', bg: '#1f2230', fg: '#70e8f5', name: fields.domain ?? 'x.com', domain: 'x.com', user: 'user',
    pass: 'Xk7m!q2wRt9z#vB4', strength: 4, rarity: 'S', note: null, group: null,
    updated_at: Math.floor(Date.now() / 1000), ...fields, id,
  };
}

// Loads the page with exactly the given storage: the preview vault, its entries and any extra keys.
export async function openSeeded(browser, url, { entries = [], storage = {}, password = MASTER } = {}) {
  const page = await browser.newPage({ viewport: { width: 410, height: 816 } });
  await page.goto(url);
  const items = {
    'mock-vault:password': previewVerifier(password),
    'mock-vault:entries': JSON.stringify(entries),
    'mock-vault:next-id': String(Math.max(0, ...entries.map((e) => e.id)) + 1),
    ...storage,
  };
  await page.evaluate((kv) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(kv)) localStorage.setItem(k, v);
  }, items);
  await page.reload();
  return page;
}

export async function unlock(page, password = MASTER) {
  const field = page.locator('input.pwd-input[placeholder="输入主密码"]');
  await field.fill(password);
  await field.press('Enter');
  await page.locator('.vault-layout').waitFor({ state: 'visible' });
}

export async function lockAndUnlock(page, password = MASTER) {
  await page.locator('.lock-pill').click();
  await page.locator('.vault-layout').waitFor({ state: 'hidden' });
  await unlock(page, password);
}

export async function storedEntries(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem('mock-vault:entries')));
}

export const toast = (page) => page.locator('.toast.show');
