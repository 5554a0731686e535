// The add/edit form in the browser preview: saving, editing, the generator and the form's checks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';
import { openSeeded, unlock, makeEntry, storedEntries, toast } from './vault-seed.mjs';

const env = useBrowser();

const ENTRIES = [
  makeEntry({ id: 1, name: 'old.example', domain: 'old.example', user: 'first', group: '工作' }),
  makeEntry({ id: 2, name: 'Router', domain: '', user: 'admin', pass: 'admin-pass', group: null, note: '在客厅',
    rarity: 'A', strength: 1 }),
];

const field = (page, label) => page.locator('.add-form .fl').filter({ has: page.locator('.fl-label', { hasText: label }) });
const input = (page, label) => field(page, label).locator('input, textarea').first();
const rowNames = (page) => page.locator('.pool-grid .pc .pc-name').allTextContents();

async function openAdd(page) {
  await page.locator('.ntab', { hasText: '添加条目' }).click();
  await page.locator('.add-tab.active .add-form').waitFor();
}

test('a new entry goes to the front of the pool, with the form cleared', async () => {
  const page = await openSeeded(env.browser, env.server.url, { entries: ENTRIES });
  await unlock(page);
  await openAdd(page);
  assert.equal((await page.locator('.add-form-title').textContent()).startsWith('添加新条目'), true);
  await input(page, '网站').fill('HTTPS://Mail.Google.com/inbox');
  assert.equal(await field(page, '网站').locator('.fl-hint').textContent(), '建议绑定备用邮箱和手机号码。');
  await input(page, '账号').fill('  me@example.com ');
  await page.locator('.gen-display').fill('Xk7mPq2wRt9z');
  assert.equal(await page.locator('.str-lbl').textContent(), '密码强度：强');
  assert.equal(await page.locator('.rp.active-a').textContent(), 'A 级 重要');
  await input(page, '分组').fill('个人');
  await input(page, '备注').fill('恢复码在抽屉');
  await page.locator('.btn-save').click();
  await toast(page).filter({ hasText: /^条目已加入密码库$/ }).waitFor();
  await page.locator('.pool-tab.active').waitFor();
  assert.deepEqual(await rowNames(page), ['Mail.Google.com', 'old.example', 'Router']);
  const saved = (await storedEntries(page)).at(-1);
  assert.deepEqual(
    { ...saved, id: undefined, updated_at: undefined },
    { icon: 'G', bg: '#1c2333', fg: '#60a5fa', name: 'Mail.Google.com', domain: 'Mail.Google.com',
      user: 'me@example.com', pass: 'Xk7mPq2wRt9z', strength: 3, rarity: 'A', note: '恢复码在抽屉', group: '个人',
      id: undefined, updated_at: undefined },
  );
  assert.ok(await page.locator('.gp', { hasText: '个人' }).count(), 'the new group becomes a pill');
  await openAdd(page);
  assert.equal(await input(page, '网站').inputValue(), '');
  assert.equal(await page.locator('.gen-display').inputValue(), '');
  assert.equal(await page.locator('.str-lbl').textContent(), '尚未生成密码');
  assert.equal(await page.locator('.rp.active-b').count(), 1);
  await page.close();
});

test('missing fields are reported and nothing is sent', async () => {
  const page = await openSeeded(env.browser, env.server.url, { entries: ENTRIES });
  await unlock(page);
  await openAdd(page);
  await input(page, '网站').fill('x.com');
  await input(page, '账号').fill('   ');
  await page.locator('.btn-save').click();
  await toast(page).filter({ hasText: /^请先填写站点和账号$/ }).waitFor();
  await input(page, '账号').fill('me');
  await page.locator('.gen-display').fill('   ');
  assert.equal(await page.locator('.gen-display').inputValue(), '', 'spaces alone are no password');
  await page.locator('.btn-save').click();
  await toast(page).filter({ hasText: /^请先生成或填写密码$/ }).waitFor();
  // The placeholder text typed as a password is no password either.
  await page.locator('.gen-display').fill('点击右侧按钮生成强密码');
  await page.locator('.btn-save').click();
  await toast(page).filter({ hasText: /^请先生成或填写密码$/ }).waitFor();
  assert.equal((await storedEntries(page)).length, 2);
  await page.close();
});

test('Enter saves from a single-line field but starts a new line in the note', async () => {
  const page = await openSeeded(env.browser, env.server.url, { entries: ENTRIES });
  await unlock(page);
  await openAdd(page);
  await input(page, '网站').fill('enter.example');
  await input(page, '账号').fill('kbd');
  await page.locator('.gen-display').fill('  pass word 1  ');
  assert.equal(await page.locator('.gen-display').inputValue(), 'pass word 1', 'ends are trimmed at once');
  const note = input(page, '备注');
  await note.fill('line one');
  await note.press('Enter');
  await note.type('line two');
  assert.equal(await note.inputValue(), 'line one\nline two');
  assert.equal((await storedEntries(page)).length, 2);
  await input(page, '账号').press('Enter');
  await toast(page).filter({ hasText: /^条目已加入密码库$/ }).waitFor();
  const saved = (await storedEntries(page)).at(-1);
  assert.equal(saved.note, 'line one\nline two');
  assert.equal(saved.pass, 'pass word 1');
  await page.close();
});

test('the generator fills 18 characters and proposes the rarity; a hand-picked rarity holds until then', async () => {
  const page = await openSeeded(env.browser, env.server.url, { entries: ENTRIES });
  await unlock(page);
  await openAdd(page);
  await page.locator('.rp', { hasText: 'S 级 核心' }).click();
  assert.equal(await field(page, '稀有度').locator('.fl-hint').textContent(),
    'S 级：最高优先级，适合主邮箱、银行、支付这类核心账号。');
  await page.locator('.gen-display').fill('weakpass');
  assert.equal(await page.locator('.rp.active-b').count(), 1, 'typing proposes the rarity again');
  await page.locator('.rp', { hasText: 'A 级 重要' }).click();
  await page.locator('.gen-btn').click();
  await toast(page).waitFor();
  const generated = await page.locator('.gen-display').inputValue();
  assert.equal(generated.length, 18);
  const label = await page.locator('.str-lbl').textContent();
  const expected = { '密码强度：极强': 'S', '密码强度：强': 'A' }[label] ?? 'B';
  assert.equal(await page.locator(`.rp.active-${expected.toLowerCase()}`).count(), 1);
  const lit = await page.locator('.str-minibar').evaluateAll((bs) => bs.filter((b) => !b.style.background.includes('0.08')).length);
  assert.ok(lit >= 3, `an 18-character mixed password lights ${lit} bars`);
  await page.close();
});

test('editing keeps the entry in place and reopens its card', async () => {
  const page = await openSeeded(env.browser, env.server.url, { entries: ENTRIES });
  await unlock(page);
  await page.locator('.pool-grid .pc').nth(1).click();
  await page.locator('.sc .abt', { hasText: '编辑' }).click();
  await page.locator('.add-tab.active').waitFor();
  assert.equal(await page.locator('.sc').count(), 0, 'the card closes');
  assert.ok((await page.locator('.add-form-title').textContent()).startsWith('编辑条目'));
  assert.equal(await input(page, '网站').inputValue(), 'Router', 'no domain: the name fills the site');
  assert.equal(await input(page, '账号').inputValue(), 'admin');
  assert.equal(await page.locator('.gen-display').inputValue(), 'admin-pass');
  assert.equal(await input(page, '备注').inputValue(), '在客厅');
  assert.equal(await page.locator('.rp.active-a').count(), 1, 'the stored rarity, not recomputed');
  assert.equal(await page.locator('.btn-save').textContent(), '保存修改');

  await input(page, '账号').fill('root');
  await page.locator('.btn-save').click();
  await toast(page).filter({ hasText: /^条目已更新$/ }).waitFor();
  await page.locator('.pool-tab.active').waitFor();
  const card = page.locator('.sc');
  await card.waitFor();
  assert.equal(await card.locator('.sc-val').first().locator('span').first().textContent(), 'root');
  assert.equal(await card.locator('.sc-domain').textContent(), 'Router');
  assert.deepEqual(await rowNames(page), ['old.example', 'Router']);
  const stored = await storedEntries(page);
  assert.deepEqual(stored.map((e) => [e.id, e.user, e.domain]), [[1, 'first', 'old.example'], [2, 'root', 'Router']]);

  // The tab "添加条目" always starts a new entry.
  await card.locator('.sc-close').click();
  await openAdd(page);
  assert.ok((await page.locator('.add-form-title').textContent()).startsWith('添加新条目'));
  await page.close();
});

test('a failed save keeps the form in its mode', async () => {
  const page = await openSeeded(env.browser, env.server.url, { entries: ENTRIES });
  await unlock(page);
  await page.locator('.pool-grid .pc').nth(0).click();
  await page.locator('.sc .abt', { hasText: '编辑' }).click();
  await input(page, '账号').fill('changed');
  await page.evaluate(() => {
    window.__setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function refuse() { throw new Error('写入失败'); };
  });
  await page.locator('.btn-save').click();
  await toast(page).filter({ hasText: '写入失败' }).waitFor();
  await page.evaluate(() => { Storage.prototype.setItem = window.__setItem; });
  assert.equal(await page.locator('.add-tab.active').count(), 1);
  assert.equal(await input(page, '账号').inputValue(), 'changed');
  assert.equal(await page.locator('.btn-save').textContent(), '保存修改');
  assert.equal((await storedEntries(page))[0].user, 'first');
  await page.close();
});

test('group suggestions offer known groups and fill the field', async () => {
  const page = await openSeeded(env.browser, env.server.url, {
    entries: [...ENTRIES, makeEntry({ id: 3, group: '工作室' }), makeEntry({ id: 4, group: 'Social' })],
  });
  await unlock(page);
  await openAdd(page);
  const group = input(page, '分组');
  await group.fill('工');
  assert.deepEqual(await page.locator('.group-suggest-item').allTextContents(), ['工作', '工作室']);
  await group.fill('SO');
  assert.deepEqual(await page.locator('.group-suggest-item').allTextContents(), ['Social']);
  await page.locator('.group-suggest-item').click();
  assert.equal(await group.inputValue(), 'Social');
  assert.equal(await page.locator('.group-suggest-list').count(), 0);
  assert.ok(await group.evaluate((el) => el === document.activeElement), 'the field keeps the focus');
  await page.close();
});
