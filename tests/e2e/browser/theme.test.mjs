import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { distDir, openPage, previewVault, useBrowser } from './harness.mjs';
import { makeEntry } from './vault-seed.mjs';
import { unlock } from './pageState.mjs';

const env = useBrowser();
let vault;
before(async () => {
  vault = await previewVault('correct horse');
});

test('a tab pressed with the mouse keeps its drawn shadow and shows no focus outline', async () => {
  const { context, page, errors } = await openPage(env.browser, env.server.url, { storage: vault });
  await unlock(page, 'correct horse');
  await page.click('.ntab:has-text("健康检测")');
  const look = await page.evaluate(() => {
    const tab = document.querySelector('.ntab.active');
    const style = getComputedStyle(tab);
    return { focused: document.activeElement === tab, outline: style.outlineStyle, shadow: style.boxShadow };
  });
  assert.equal(look.focused, true);
  assert.equal(look.outline, 'none');
  assert.notEqual(look.shadow, 'none');
  assert.deepEqual(errors, []);
  await context.close();
});

// WebKitGTK reads either form, Chromium only the standard one: the minifier must keep both.
test('the built sheet keeps both forms of every backdrop blur', () => {
  const assets = path.join(distDir, 'assets');
  const css = readdirSync(assets).filter((f) => f.endsWith('.css')).map((f) => readFileSync(path.join(assets, f), 'utf8')).join('');
  const forms = (prefix) => [...css.matchAll(new RegExp(`(?<![\\w-])${prefix}backdrop-filter:([^;}]+)`, 'g'))].map((m) => m[1]).sort();
  const standard = forms('');
  assert.ok(standard.length >= 10, `${standard.length} standard declarations`);
  assert.deepEqual(forms('-webkit-'), standard);
});

test('the built sheet blurs behind the title bar, the modals and the detail card', async () => {
  const entries = [makeEntry({ id: 1, name: 'a.com', domain: 'a.com', note: `第一行\n第二行\n${'x'.repeat(120)}` })];
  const storage = await previewVault('correct horse', entries);
  const { context, page, errors } = await openPage(env.browser, env.server.url, { storage });
  await unlock(page, 'correct horse');
  await page.click('.pc');
  await page.locator('.sc').waitFor();
  const blur = (selector) => page.locator(selector).evaluate((el) => getComputedStyle(el).backdropFilter);
  assert.equal(await blur('.window-bar'), 'blur(24px)');
  assert.equal(await blur('.card-backdrop'), 'blur(14px)');
  assert.equal(await blur('.sc'), 'blur(28px)');

  // The note keeps its line breaks, and its long word wraps inside the card.
  const note = await page.locator('.sc-note').evaluate((el) => {
    const line = parseFloat(getComputedStyle(el).lineHeight);
    return { lines: Math.round((el.clientHeight - 14) / line), fits: el.scrollWidth <= el.clientWidth };
  });
  assert.ok(note.lines >= 4, `${note.lines} lines`);
  assert.ok(note.fits, 'the long word wraps');
  // 显示 and 复制 stand apart like the other button pairs.
  // (Layout offsets: the card is still scaled by its entrance.)
  const [show, copy] = await page.locator('.sc-field').nth(1).locator('.cbtn').evaluateAll((els) =>
    els.map((el) => [el.offsetLeft, el.offsetLeft + el.offsetWidth]));
  assert.equal(copy[0] - show[1], 6);

  await page.keyboard.press('Escape');
  await page.locator('.card-backdrop').waitFor({ state: 'detached' });
  await page.click('.tool-pill:has-text("自动锁定")');
  assert.equal(await blur('.modal-backdrop'), 'blur(14px)');
  assert.deepEqual(errors, []);
  await context.close();
});

test('each status dot of the lock screen glows in its own colour', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, { storage: vault });
  const dots = await page.locator('.sys-bar .sdot').evaluateAll((els) => els.map((el) => {
    const style = getComputedStyle(el);
    return [style.backgroundColor, style.boxShadow.match(/^rgba?\([^)]*\)/)[0]];
  }));
  assert.equal(dots.length, 3);
  assert.equal(new Set(dots.map(([fill]) => fill)).size, 3);
  for (const [fill, glow] of dots) assert.equal(glow, fill);
  await context.close();
});
