// The pool tab and the detail card in the browser preview, on seeded storage.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';
import { openSeeded, unlock, lockAndUnlock, makeEntry, storedEntries, toast, MASTER } from './vault-seed.mjs';

const env = useBrowser();

const ENTRIES = [
  makeEntry({ id: 1, name: 'github.com', domain: 'github.com', user: 'octo', note: '工作电脑', group: '工作',
    pass: 'Secret-Pass-1', rarity: 'S', strength: 3 }),
  makeEntry({ id: 2, name: 'Bank', domain: '', user: '', group: '金融', pass: 'abc', rarity: 'A', strength: 0 }),
  makeEntry({ id: 3, name: 'mail.com', domain: 'mail.com', user: '', group: null, rarity: 'B', updated_at: 0 }),
  makeEntry({ id: 4, name: 'notion.so', domain: 'notion.so', user: 'me@x.io', group: '社交' }),
];

const rowNames = (page) => page.locator('.pool-grid .pc .pc-name').allTextContents();
const pills = (page) => page.locator('.group-pills .gp').allTextContents();

test('search matches name, domain, user, note and group, ignoring case, never the password', async () => {
  const page = await openSeeded(env.browser, env.server.url, { entries: ENTRIES });
  await unlock(page);
  assert.equal(await page.locator('.pool-head').textContent(), '密码库 4 条');
  const search = page.locator('.vs-input');
  assert.equal(await search.getAttribute('placeholder'), '搜索账号、网站、备注...');
  const cases = [
    ['   ', ['github.com', 'Bank', 'mail.com', 'notion.so']],
    ['GIT', ['github.com']],
    ['hub.com octo', ['github.com']],
    ['工作电脑', ['github.com']],
    ['社交', ['notion.so']],
    ['  MAIL  ', ['mail.com']],
    ['Secret-Pass', []],
  ];
  for (const [query, names] of cases) {
    await search.fill(query);
    assert.deepEqual(await rowNames(page), names, `query ${JSON.stringify(query)}`);
    assert.equal(await page.locator('.pool-head').textContent(), `密码库 ${names.length} 条`);
    assert.equal(await page.locator('.pool-hint .vhint-text').count(), names.length ? 0 : 1);
  }
  assert.equal(await page.locator('.vhint-text').textContent(), '点击上方添加第一张卡片');
  assert.equal(await page.locator('.vhint-arrow').textContent(), '↑');
  await page.close();
});

test('group pills follow the stored click counts, and new counts apply from the next unlock', async () => {
  const page = await openSeeded(env.browser, env.server.url, {
    entries: ENTRIES, storage: { 'cindrel:group-clicks': '{"社交":3,"金融":5}' },
  });
  await unlock(page);
  assert.deepEqual(await pills(page), ['全部', '金融', '社交', '工作']);
  assert.equal(await page.locator('.gp.gp-active').textContent(), '全部');

  const work = page.locator('.gp', { hasText: '工作' });
  for (let i = 0; i < 6; i += 1) await work.click();
  assert.equal(await page.locator('.gp.gp-active').textContent(), '工作');
  assert.deepEqual(await rowNames(page), ['github.com']);
  await page.locator('.gp', { hasText: '全部' }).click();
  const clicks = await page.evaluate(() => JSON.parse(localStorage.getItem('cindrel:group-clicks')));
  assert.deepEqual(clicks, { 社交: 3, 金融: 5, 工作: 6 });
  assert.deepEqual(await pills(page), ['全部', '金融', '社交', '工作'], 'order holds until the next unlock');

  await page.locator('.gp', { hasText: '金融' }).click();
  await lockAndUnlock(page);
  assert.deepEqual(await pills(page), ['全部', '工作', '金融', '社交']);
  assert.equal(await page.locator('.gp.gp-active').textContent(), '金融', 'the chosen pill survives a lock');
  assert.deepEqual(await rowNames(page), ['Bank']);
  await page.close();
});

test('row cards show their quick actions by what the entry holds', async () => {
  const page = await openSeeded(env.browser, env.server.url, { entries: ENTRIES });
  await unlock(page);
  const rows = page.locator('.pool-grid .pc');
  const titles = async (i) => rows.nth(i).locator('.pc-qbtn').evaluateAll((bs) => bs.map((b) => b.title));
  assert.deepEqual(await titles(0), ['复制网址', '复制账号', '复制密码']);
  assert.deepEqual(await titles(1), ['复制密码']);
  assert.deepEqual(await titles(2), ['复制网址', '复制密码']);
  assert.deepEqual(await rows.locator('.pc-sub').allTextContents(), ['octo', '', 'mail.com', 'me@x.io']);
  assert.deepEqual(await rows.locator('.pc-note').allTextContents(), ['工作电脑']);
  assert.deepEqual(
    await rows.locator('.pc-rarity').evaluateAll((ds) => ds.map((d) => d.className)),
    ['pc-rarity r-s', 'pc-rarity r-a', 'pc-rarity r-b', 'pc-rarity r-s'],
  );
  const icon = rows.nth(0).locator('.pc-icon');
  assert.equal(await icon.evaluate((el) => getComputedStyle(el).color), 'rgb(112, 232, 245)');
  // Keyboard: one tab stop per row, Enter and Space open it.
  await rows.nth(2).focus();
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('.sc .sc-name').textContent(), 'mail.com');
  await page.locator('.sc-close').click();
  await rows.nth(3).focus();
  await page.keyboard.press(' ');
  assert.equal(await page.locator('.sc .sc-name').textContent(), 'notion.so');
  await page.close();
});

test('the detail card shows, hides and deletes, and a failed delete keeps the card', async () => {
  const page = await openSeeded(env.browser, env.server.url, { entries: ENTRIES });
  await unlock(page);
  await page.locator('.pool-grid .pc').nth(0).click();
  const card = page.locator('.sc');
  await card.waitFor();
  assert.equal(await page.locator('.pool-grid .pc').nth(0).getAttribute('class'), 'pc pc-active');
  assert.equal(await card.locator('.sc-domain').textContent(), 'github.com');
  assert.equal(await card.locator('.sc-badge').getAttribute('class'), 'sc-badge bs');
  assert.equal(await card.locator('.sc-badge').textContent(), 'S 级');
  assert.deepEqual(await card.locator('.sc-lbl').allTextContents(), ['账号', '密码', '分组', '最后更新']);
  assert.equal(await card.locator('.masked').textContent(), '•'.repeat(13));
  await card.locator('.cbtn', { hasText: '显示' }).click();
  assert.equal(await card.locator('.masked').count(), 0);
  assert.ok((await card.locator('.sc-field').nth(1).textContent()).includes('Secret-Pass-1'));
  await card.locator('.cbtn', { hasText: '隐藏' }).click();
  assert.equal(await card.locator('.masked').count(), 1);
  const lit = await card.locator('.sbar').evaluateAll((bs) => bs.map((b) => b.style.background));
  assert.deepEqual(lit, ['var(--gold2)', 'var(--gold2)', 'var(--gold2)', 'rgba(255, 255, 255, 0.08)']);
  assert.equal(await card.locator('.sc-note').textContent(), '工作电脑');

  // The confirmation, withdrawn by closing the card; the password is masked again on reopening.
  await card.locator('.abt.del').click();
  assert.equal(await card.locator('.del-confirm').first().textContent(), '确认删除这张卡片？');
  await card.locator('.cbtn', { hasText: '显示' }).click();
  await page.locator('.card-backdrop').click({ position: { x: 5, y: 5 } });
  await card.waitFor({ state: 'detached' });
  await page.locator('.pool-grid .pc').nth(0).click();
  assert.equal(await card.locator('.del-confirm').count(), 0);
  assert.equal(await card.locator('.masked').count(), 1);

  // A failed delete: the storage refuses the write.
  await card.locator('.abt.del').click();
  await page.evaluate(() => {
    window.__setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function refuse() { throw new Error('存储已满'); };
  });
  await card.locator('.del-confirm-btn').click();
  await toast(page).filter({ hasText: '存储已满' }).waitFor();
  assert.equal(await card.locator('.del-confirm').first().textContent(), '确认删除这张卡片？');
  assert.equal(await page.locator('.pool-grid .pc').count(), 4);
  await page.evaluate(() => { Storage.prototype.setItem = window.__setItem; });
  await card.locator('.del-confirm-btn').click();
  await toast(page).filter({ hasText: /^条目已删除$/ }).waitFor();
  await card.waitFor({ state: 'detached' });
  assert.deepEqual(await rowNames(page), ['Bank', 'mail.com', 'notion.so']);
  assert.deepEqual((await storedEntries(page)).map((e) => e.id), [2, 3, 4]);
  await page.close();
});

test('a card of an entry without domain, user, group or time says so', async () => {
  const page = await openSeeded(env.browser, env.server.url, { entries: ENTRIES });
  await unlock(page);
  await page.locator('.pool-grid .pc').nth(1).click();
  const card = page.locator('.sc');
  assert.equal(await card.locator('.sc-domain').textContent(), '未填写域名');
  assert.equal(await card.locator('.sc-val').nth(0).locator('span').first().textContent(), '未填写');
  assert.equal(await card.locator('.masked').textContent(), '•'.repeat(8));
  assert.equal(await card.locator('.sc-badge').getAttribute('class'), 'sc-badge ba');
  assert.equal(await card.locator('.sc-note').count(), 0);
  await card.locator('.sc-close').click();
  await page.locator('.pool-grid .pc').nth(2).click();
  assert.equal(await card.locator('.sc-val').nth(2).textContent(), '未分组');
  assert.equal(await card.locator('.sc-val').nth(3).textContent(), '未知时间');
  await page.close();
});

// Copies need the shell's clipboard: a stand-in bridge answers the few calls this test makes.
test('copies announce their label and leave the card closed', async () => {
  const page = await env.browser.newPage({ viewport: { width: 410, height: 816 } });
  await page.addInitScript((entries) => {
    window.__copied = [];
    window.__SHELL__ = {
      metadata: { currentWindow: { label: 'main' } },
      invoke(cmd, args) {
        if (cmd === 'vault_exists') return Promise.resolve(true);
        if (cmd === 'unlock_vault') return Promise.resolve(entries);
        if (cmd === 'clipboard.write_text') { window.__copied.push(args.text); return Promise.resolve(null); }
        if (cmd.startsWith('window.')) return Promise.resolve(null);
        return Promise.reject(`unexpected ${cmd}`);
      },
    };
  }, ENTRIES);
  await page.goto(env.server.url);
  await unlock(page, MASTER);
  const row = page.locator('.pool-grid .pc').nth(0);
  await row.hover();
  await row.locator('.pc-qbtn[title="复制密码"]').click();
  await toast(page).filter({ hasText: /^密码已复制，30 秒后自动清空剪贴板$/ }).waitFor();
  assert.equal(await page.locator('.sc').count(), 0);
  await row.locator('.pc-qbtn[title="复制网址"]').click();
  await toast(page).filter({ hasText: /^网址已复制/ }).waitFor();
  await row.click();
  await page.locator('.sc .cbtn', { hasText: '复制' }).first().click();
  await toast(page).filter({ hasText: /^账号已复制/ }).waitFor();
  await page.locator('.sc .cbtn', { hasText: '复制' }).nth(1).click();
  await toast(page).filter({ hasText: /^密码已复制/ }).waitFor();
  assert.deepEqual(await page.evaluate(() => window.__copied), ['Secret-Pass-1', 'github.com', 'octo', 'Secret-Pass-1']);
  await page.close();
});

test('a large pool keeps only the rows near the view in the document, and scrolls to every row', async () => {
  const many = Array.from({ length: 1500 }, (_, i) => makeEntry({
    id: i + 1, name: `site${i}.example`, domain: `site${i}.example`, user: `u${i}`,
    note: i % 4 === 0 ? `note ${i}` : null,
  }));
  const page = await openSeeded(env.browser, env.server.url, { entries: many });
  await unlock(page);
  assert.equal(await page.locator('.pool-head').textContent(), '密码库 1500 条');
  const drawn = await page.locator('.pool-grid .pc').count();
  assert.ok(drawn > 5 && drawn < 100, `${drawn} rows drawn`);
  assert.equal(await page.locator('.pc-add').count(), 0);

  const pool = page.locator('.pool');
  for (let i = 0; i < 10; i += 1) {
    await pool.evaluate((el) => { el.scrollTop = el.scrollHeight; });
    await page.waitForTimeout(50);
  }
  const names = await rowNames(page);
  assert.equal(names.at(-1), 'site1499.example');
  await page.locator('.pc-add').waitFor();
  const lastRow = page.locator('.pool-grid .pc').last();
  const poolBox = await pool.boundingBox();
  const rowBox = await lastRow.boundingBox();
  assert.ok(rowBox.y >= poolBox.y && rowBox.y + rowBox.height <= poolBox.y + poolBox.height, 'last row in view');
  await lastRow.click();
  assert.equal(await page.locator('.sc .sc-name').textContent(), 'site1499.example');
  await page.locator('.sc-close').click();

  // Narrowing the list from the bottom brings the remaining rows into view.
  await page.locator('.vs-input').fill('site7');
  assert.equal(await page.locator('.pool-head').textContent(), '密码库 111 条');
  await page.waitForTimeout(50);
  const first = await rowNames(page);
  assert.ok(first.length > 0, 'rows are drawn after narrowing');
  await page.locator('.vs-input').fill('site77');
  await page.waitForTimeout(50);
  assert.deepEqual(await rowNames(page), ['site77.example', ...Array.from({ length: 10 }, (_, i) => `site77${i}.example`)]);
  await page.close();
});
