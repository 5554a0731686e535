// CSV export and import in the page: the preview's download, the shell's save dialog and write, the
// import's plan, report and appended rows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { openPage, useBrowser } from './harness.mjs';
import { toast, unlock, waitScreen, settle, waitText } from './pageState.mjs';
import { previewVerifier, makeEntry } from './vault-seed.mjs';
import { bridgeScript, calls, clearCalls, hold, release, failWith, openModal, waitModalClosed } from './modalBridge.mjs';

const MASTER = 'correct horse';
const env = useBrowser();

const ENTRIES = [
  makeEntry({ id: 1, name: 'github.com', domain: 'github.com', user: 'octo', pass: 'p,"w"', group: 'a/b',
    note: 'line1\nline2', rarity: 'S' }),
  makeEntry({ id: 2, name: 'bank.cn', domain: 'bank.cn', user: 'acct', pass: ' lead', group: '金融', rarity: 'A' }),
  makeEntry({ id: 3, name: 'mail.com', domain: 'mail.com', user: 'm', pass: 'x', group: null, rarity: 'B' }),
];
const HEADER = 'site,user,pass,group,note,rarity';
const LINES = {
  1: 'github.com,octo,"p,""w""",a/b,"line1\nline2",S',
  2: 'bank.cn,acct, lead,金融,,A',
  3: 'mail.com,m,x,,,B',
};
const csvOf = (...ids) => [HEADER, ...ids.map((i) => LINES[i])].join('\n');

async function openPreview(entries = ENTRIES) {
  const { context, page, errors } = await openPage(env.browser, env.server.url, {
    storage: {
      'mock-vault:password': previewVerifier(MASTER),
      'mock-vault:entries': JSON.stringify(entries),
      'mock-vault:next-id': String(entries.length + 1),
    },
  });
  await unlock(page, MASTER);
  await openModal(page, 'CSV');
  return { context, page, errors };
}

async function openBridged(options) {
  const opened = await openPage(env.browser, env.server.url, { initScript: bridgeScript({ password: MASTER, ...options }) });
  await unlock(opened.page, MASTER);
  await openModal(opened.page, 'CSV');
  return opened;
}

const pill = (page, name) => page.locator('.csv-group-pill', { hasText: name });
const exportButton = (page) => page.locator('.csv-modal > .btn-save');
const message = (page) => page.locator('.csv-msg').evaluate((el) => [el.className, el.textContent]);
const seconds = (page) => page.evaluate(() => Math.floor(Date.now() / 1000));

async function download(page) {
  const [file] = await Promise.all([page.waitForEvent('download'), exportButton(page).click()]);
  return { name: file.suggestedFilename(), bytes: await readFile(await file.path()) };
}

test('export in the preview: a download with the mark, the header and the chosen groups', async () => {
  const { context, page, errors } = await openPreview();
  assert.equal(await page.locator('.csv-modal .security-title').textContent(), 'CSV 导入 / 导出');
  assert.deepEqual(await page.locator('.csv-group-pill').allTextContents(), ['a/b', '金融', '未分组']);
  const s = await seconds(page);
  const cases = [
    // [pills to toggle, file name, rows]
    [[], `vault-export-${s}.csv`, [1, 2, 3]],
    [['a/b'], `vault-export-a-b-${s}.csv`, [1]],
    [['金融'], `vault-export-多分组-${s}.csv`, [1, 2]],
    [['a/b', '金融', '未分组'], `vault-export-未分组-${s}.csv`, [3]],
  ];
  for (const [toggle, name, rows] of cases) {
    for (const g of toggle) await pill(page, g).click();
    const file = await download(page);
    assert.equal(file.name, name);
    assert.deepEqual([...file.bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    assert.equal(file.bytes.subarray(3).toString('utf8'), csvOf(...rows));
    assert.deepEqual(await message(page), ['csv-msg ok', '✓ 文件已下载（浏览器模式）']);
  }
  assert.deepEqual(await page.locator('.csv-group-pill.active').allTextContents(), ['未分组']);
  // Closing discards the choices.
  await page.keyboard.press('Escape');
  await openModal(page, 'CSV');
  assert.equal(await page.locator('.csv-group-pill.active').count(), 0);
  assert.equal(await page.locator('.csv-msg').count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

const IMPORT_TEXT = [
  '\ufeffsite,user,pass,group,note,rarity',
  'https://New.com/login,alice,Pw-1234567,工作,"multi',
  'line, ""note""",s',
  '',
  ',nouser,pw',
  'github.com,OCTO,dup',
  ' other.io ,bob,pw2,,,C,extra',
  'OTHER.io,BOB,pw3',
  'x.org,,pw',
].join('\r\n');

async function chooseFile(page, name, text) {
  await page.locator('.csv-modal input[type=file]').setInputFiles({ name, mimeType: 'text/csv', buffer: Buffer.from(text) });
}

test('import in the preview: the plan with skipped rows, the import, rows appended, then 继续导入', async () => {
  const { context, page } = await openPreview();
  assert.equal(await page.locator('.csv-file-btn').textContent(), '选择 CSV 文件…');
  assert.equal(await page.locator('.csv-modal input[type=file]').getAttribute('accept'), '.csv,text/csv');
  await chooseFile(page, 'mine.csv', IMPORT_TEXT);
  await waitText(page, '.csv-preview-stat', '将导入 2 条，跳过 4 条');
  assert.equal(await page.locator('.csv-file-btn').textContent(), '已选择：mine.csv');
  assert.deepEqual(await page.locator('.csv-preview-stat b').allTextContents(), ['2', '4']);
  assert.deepEqual(await page.locator('.csv-record-item.warn').allTextContents(), [
    '第 5 行 (nouser)：site（网站/应用）为空',
    '第 6 行 (github.com / OCTO)：与现有条目重复（github.com / OCTO）',
    '第 8 行 (OTHER.io / BOB)：文件内重复行（OTHER.io / BOB）',
    '第 9 行 (x.org)：user（账号）为空',
  ]);
  await page.locator('.csv-preview .btn-save', { hasText: '确认导入 2 条' }).click();
  await waitText(page, '.csv-result .csv-preview-stat', '成功导入 2 条');
  assert.equal(await page.locator('.csv-result .csv-preview-stat.ok').count(), 1);
  assert.equal(await page.locator('.csv-preview').count(), 0);
  assert.equal(await page.locator('.csv-file-btn').textContent(), '选择 CSV 文件…');
  // The new groups are offered for export at once.
  assert.deepEqual(await page.locator('.csv-group-pill').allTextContents(), ['a/b', '金融', '工作', '未分组']);

  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('mock-vault:entries')));
  assert.deepEqual(stored.slice(3).map(({ id, updated_at: _, ...rest }) => [id, rest]), [
    [4, { icon: 'N', bg: stored[3].bg, fg: stored[3].fg, name: 'New.com', domain: 'New.com', user: 'alice', pass: 'Pw-1234567',
      strength: stored[3].strength, rarity: 'S', note: 'multi\nline, "note"', group: '工作' }],
    [5, { icon: stored[4].icon, bg: stored[4].bg, fg: stored[4].fg, name: stored[4].name, domain: 'other.io', user: 'bob',
      pass: 'pw2', strength: stored[4].strength, rarity: 'B' }],
  ]);

  await page.locator('.csv-result .btn-cancel', { hasText: '继续导入' }).click();
  assert.equal(await page.locator('.csv-result').count(), 0);
  // The same file again: everything is now a duplicate.
  await chooseFile(page, 'mine.csv', IMPORT_TEXT);
  await waitText(page, '.csv-preview-stat', '将导入 0 条，跳过 6 条');
  const none = page.locator('.csv-preview .btn-save');
  assert.equal(await none.textContent(), '无可导入条目');
  assert.equal(await none.isDisabled(), true);
  await page.locator('.csv-modal .btn-row .btn-cancel', { hasText: '关闭' }).click();
  await waitModalClosed(page);
  // Imported rows come last in the pool.
  assert.deepEqual(await page.locator('.pool-grid .pc .pc-name').allTextContents(),
    ['github.com', 'bank.cn', 'mail.com', 'New.com', 'other.io']);
  await context.close();
});

test('an empty vault: no groups, export disabled', async () => {
  const { context, page } = await openPreview([]);
  assert.equal(await page.locator('.csv-modal .security-text', { hasText: '（当前暂无分组）' }).count(), 1);
  assert.equal(await exportButton(page).isDisabled(), true);
  await context.close();
});

test('export in the shell: the save dialog, the write with the mark, a cancel, a failed write', async () => {
  const { context, page } = await openBridged({ entries: ENTRIES, savePath: '/home/u/out.csv' });
  const s = await seconds(page);
  await pill(page, '金融').click();
  await exportButton(page).click();
  await waitText(page, '.csv-msg', '✓ 已导出：/home/u/out.csv');
  assert.deepEqual(await calls(page), [
    ['dialog.save', { options: { defaultPath: `vault-export-金融-${s}.csv`, filters: [{ name: 'CSV 文件', extensions: ['csv'] }] } }],
    ['write_text_file', { path: '/home/u/out.csv', content: `\ufeff${csvOf(2)}` }],
  ]);

  await clearCalls(page);
  await failWith(page, 'write_text_file', 'Permission denied (os error 13)');
  await exportButton(page).click();
  await waitText(page, '.csv-msg', '导出失败：Permission denied (os error 13)');
  assert.deepEqual(await message(page), ['csv-msg err', '导出失败：Permission denied (os error 13)']);

  await page.evaluate(() => { window.__savePath = null; });
  await clearCalls(page);
  await exportButton(page).click();
  // The dialog's answer arrives after the click: wait for the export to end, then look.
  await waitText(page, '.csv-modal > .btn-save', '导出 CSV');
  assert.equal(await page.locator('.csv-msg').count(), 0);
  assert.deepEqual((await calls(page)).map(([c]) => c), ['dialog.save']);
  await context.close();
});

test('a row the backend refuses is listed after the import; the others go in', async () => {
  const { context, page } = await openBridged({ entries: ENTRIES });
  await page.evaluate(() => { window.__fail.add_entry = (a) => (a.entry.user === 'bob' ? '磁盘已满' : undefined); });
  await chooseFile(page, 'two.csv', 'a.com,ann,pw1\nb.com,bob,pw2\nc.com,cid,pw3');
  await waitText(page, '.csv-preview-stat', '将导入 3 条');
  await page.locator('.csv-preview .btn-save').click();
  await waitText(page, '.csv-result .csv-preview-stat', '成功导入 2 条，失败 1 条');
  assert.equal(await page.locator('.csv-record-title').textContent(), '失败记录：');
  assert.deepEqual(await page.locator('.csv-record-item.err').allTextContents(), ['第 2 行 (b.com / bob)：磁盘已满']);
  await context.close();
});

test('rows reach the pool while the import still runs, also with the modal closed', async () => {
  const { context, page } = await openBridged({ entries: ENTRIES });
  await hold(page, 'add_entry');
  await chooseFile(page, 'rows.csv', 'a.com,ann,pw1\nb.com,bob,pw2\nc.com,cid,pw3');
  await waitText(page, '.csv-preview-stat', '将导入 3 条');
  await page.locator('.csv-preview .btn-save').click();
  await release(page, 'add_entry');
  // The first row is answered and the second is held: the next frame shows the first in the pool.
  await settle(page, () => page.evaluate(() => window.__pending.add_entry?.length === 1), 'the second row');
  await page.clock.runFor(50);
  await page.keyboard.press('Escape');
  await waitModalClosed(page);
  await waitText(page, '.pool-head', '密码库 4 条');
  assert.deepEqual(await page.locator('.pool-grid .pc .pc-name').allTextContents(),
    ['github.com', 'bank.cn', 'mail.com', 'a.com']);
  await page.evaluate(() => { window.__hold.add_entry = false; });
  await release(page, 'add_entry');
  await waitText(page, '.pool-head', '密码库 6 条');
  await context.close();
});

test('an import stops sending rows once the vault is locked or reset', async () => {
  for (const how of ['lock', 'reset']) {
    const { context, page } = await openBridged({ entries: ENTRIES });
    await hold(page, 'add_entry');
    await chooseFile(page, 'rows.csv', 'a.com,ann,pw1\nb.com,bob,pw2\nc.com,cid,pw3');
    await waitText(page, '.csv-preview-stat', '将导入 3 条');
    await page.locator('.csv-preview .btn-save').click();
    await waitText(page, '.csv-preview .btn-save', '导入中…');
    if (how === 'lock') {
      await page.keyboard.press('Control+L');
      await waitScreen(page, 'lock');
      await unlock(page, MASTER);
    } else {
      await page.keyboard.press('Escape');
      await openModal(page, '重置');
      await page.locator('.security-modal input.fl-input').fill('RESET');
      await page.locator('.security-modal .danger-save').click();
      await waitScreen(page, 'lock');
      await page.fill('.lock-page .pwd-input >> nth=0', 'another vault');
      await page.fill('.lock-page .pwd-input >> nth=1', 'another vault');
      await page.click('.lock-page .unlock-btn');
      await waitScreen(page, 'success');
      await page.clock.runFor(1800);
      await waitScreen(page, 'vault');
    }
    // The row sent before the lock is answered now; nothing further may reach the vault unlocked since.
    await page.evaluate(() => { window.__hold.add_entry = false; });
    await release(page, 'add_entry');
    await page.waitForTimeout(200);
    const adds = (await calls(page)).filter(([c]) => c === 'add_entry');
    assert.equal(adds.length, 1, how);
    const names = await page.locator('.pool-grid .pc .pc-name').allTextContents();
    assert.deepEqual(names, how === 'lock' ? ['github.com', 'bank.cn', 'mail.com'] : [], how);
    await context.close();
  }
});

test('a full modal scrolls, and none of its buttons is squeezed', async () => {
  const grouped = Array.from({ length: 12 }, (_, i) => makeEntry({
    id: i + 1, name: `s${i}.com`, domain: `s${i}.com`, user: 'u', group: `分组名称 ${i + 1}`,
  }));
  const { context, page } = await openPreview(grouped);
  const rows = Array.from({ length: 50 }, (_, i) => `skip${i}.com,,pw`);
  await chooseFile(page, 'many.csv', [HEADER, 'new.com,ann,pw1', ...rows].join('\n'));
  await waitText(page, '.csv-preview-stat', '将导入 1 条，跳过 50 条');
  assert.equal(await page.locator('.csv-group-pill').count(), 12);

  const buttons = ['.csv-modal > .btn-save', '.csv-file-btn', '.csv-preview .btn-save', '.csv-modal .btn-row .btn-cancel'];
  for (const selector of buttons) {
    const box = await page.locator(selector).evaluate((el) => ({
      height: el.getBoundingClientRect().height, content: el.scrollHeight, shown: el.clientHeight,
    }));
    assert.ok(box.height >= 36 && box.shown >= box.content, `${selector}: ${JSON.stringify(box)}`);
  }
  const modal = page.locator('.csv-modal');
  const scroll = await modal.evaluate((el) => [el.scrollHeight, el.clientHeight]);
  assert.ok(scroll[0] > scroll[1], `the modal scrolls: ${scroll}`);
  await modal.evaluate((el) => { el.scrollTop = el.scrollHeight; });
  const [outer, close] = await Promise.all([modal.boundingBox(), page.locator('.csv-modal .btn-row .btn-cancel').boundingBox()]);
  assert.ok(close.y + close.height <= outer.y + outer.height, '关闭 is reached by scrolling');
  await context.close();
});
