import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, fakeShellScript, shellCalls, previewVault, useBrowser } from './harness.mjs';
import { toast, unlock, settle, waitScreen } from './pageState.mjs';

const env = useBrowser();

const ENTRY = {
  id: 1, icon: 'G', bg: '#1f2230', fg: '#ffffff', name: 'GitHub', domain: 'github.com', user: 'octo',
  pass: 'Xk7m!q2wRt9z#vB4', strength: 4, rarity: 'S', note: null, group: null, updated_at: 1700000000,
};
const COPIED = '已复制，30 秒后自动清空剪贴板';

const clipboardWrites = async (page) =>
  (await shellCalls(page, (cmd) => cmd === 'clipboard.write_text')).map((c) => c.args.text);

async function copy(page, title) {
  await page.hover('.pc');
  await page.click(`.pc-qbtn[title="${title}"]`);
}

async function openWithShell() {
  const opened = await openPage(env.browser, env.server.url, {
    initScript: fakeShellScript({ entries: [ENTRY], delayMs: 0 }),
  });
  await unlock(opened.page, 'correct horse');
  await opened.page.waitForSelector('.pc');
  return opened;
}

test('a new toast replaces the shown one at once and gets its own 2,200 ms', async () => {
  const { context, page } = await openWithShell();
  await copy(page, '复制密码');
  await settle(page, async () => (await toast(page)) === `密码${COPIED}`, 'first toast');
  await page.clock.runFor(1000);
  await copy(page, '复制账号');
  await settle(page, async () => (await toast(page)) === `账号${COPIED}`, 'second toast');
  await page.clock.runFor(2199);
  assert.equal(await toast(page), `账号${COPIED}`);
  await page.clock.runFor(1);
  await settle(page, async () => (await toast(page)) === null, 'toast hidden');
  await context.close();
});

test('the clipboard is emptied once, 30 s after the last copy, also across a lock', async () => {
  const { context, page } = await openWithShell();
  await copy(page, '复制密码');
  await settle(page, async () => (await clipboardWrites(page)).length === 1, 'first write');
  await page.clock.runFor(20000);
  await copy(page, '复制网址');
  await settle(page, async () => (await clipboardWrites(page)).length === 2, 'second write');
  await page.clock.runFor(29999);
  assert.deepEqual(await clipboardWrites(page), [ENTRY.pass, ENTRY.domain], 'not emptied 30 s after the first copy');
  await page.clock.runFor(1);
  await settle(page, async () => (await clipboardWrites(page)).length === 3, 'clearing write');
  assert.equal((await clipboardWrites(page))[2], '');

  // A copy followed at once by a lock is still emptied 30 s later.
  await copy(page, '复制账号');
  await settle(page, async () => (await clipboardWrites(page)).length === 4, 'copy before lock');
  await page.keyboard.press('Control+l');
  await waitScreen(page, 'lock');
  await page.clock.runFor(30000);
  await settle(page, async () => (await clipboardWrites(page)).length === 5, 'clearing after lock');
  assert.deepEqual((await clipboardWrites(page)).slice(3), [ENTRY.user, '']);
  await page.clock.runFor(120000);
  assert.equal((await clipboardWrites(page)).length, 5, 'each clearing happens once');
  await context.close();
});

test('a failed copy shows its text and starts no clearing', async () => {
  const { context, page } = await openWithShell();
  await page.evaluate(() => { window.__failNext['clipboard.write_text'] = 'clipboard unavailable'; });
  await copy(page, '复制密码');
  await settle(page, async () => (await toast(page)) === 'clipboard unavailable', 'failure toast');
  await page.clock.runFor(60000);
  assert.deepEqual(await clipboardWrites(page), [ENTRY.pass]);
  await context.close();
});

test('in the browser preview a copy fails with the browser\'s error text', async () => {
  const storage = await previewVault('correct horse', [ENTRY]);
  const { context, page } = await openPage(env.browser, env.server.url, { storage });
  await unlock(page, 'correct horse');
  await page.waitForSelector('.pc');
  await copy(page, '复制密码');
  await settle(page, async () => /TypeError/.test((await toast(page)) ?? ''), 'error toast');
  await context.close();
});
