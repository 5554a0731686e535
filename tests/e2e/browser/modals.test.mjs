// The security modals (master password, backups, auto-lock, reset), in the preview and against a
// controllable stand-in for the shell's bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, useBrowser } from './harness.mjs';
import { currentScreen, toast, unlock, waitScreen, settle, waitText } from './pageState.mjs';
import { previewVerifier, makeEntry } from './vault-seed.mjs';
import {
  bridgeScript, calls, clearCalls, hold, release, failWith, openModal, modalOpen, modalError, waitModalClosed,
} from './modalBridge.mjs';

const MASTER = 'correct horse';
const env = useBrowser();

const previewStorage = (extra = {}) => ({
  'mock-vault:password': previewVerifier(MASTER),
  'mock-vault:entries': JSON.stringify([makeEntry({ id: 1, domain: 'github.com', user: 'octo' })]),
  'mock-vault:next-id': '2',
  ...extra,
});

async function openPreview(extra) {
  const opened = await openPage(env.browser, env.server.url, { storage: previewStorage(extra) });
  await unlock(opened.page, MASTER);
  return opened;
}

async function openBridged(options) {
  const opened = await openPage(env.browser, env.server.url, { initScript: bridgeScript(options) });
  await unlock(opened.page, options?.password ?? MASTER);
  return opened;
}

const changeFields = (page) => page.locator('.security-modal input.fl-input');
async function fillChange(page, current, next, confirm) {
  const [a, b, c] = await changeFields(page).all();
  await a.fill(current);
  await b.fill(next);
  await c.fill(confirm);
}
const matchLine = (page) => page.locator('.security-modal .setup-match')
  .evaluate((el) => [el.className, el.textContent]);

test('change master password: checks in order, the match line, the preview\'s refusal, then success', async () => {
  const { context, page, errors } = await openPreview();
  await openModal(page, '主密码');
  assert.equal(await page.locator('.security-title').textContent(), '修改主密码');
  assert.equal(await page.locator('.security-text').textContent(), '更换主密码后，整个保管库会重新加密。');
  assert.deepEqual(await changeFields(page).evaluateAll((els) => els.map((e) => [e.type, e.placeholder])),
    [['password', '当前主密码'], ['password', '新主密码'], ['password', '确认新主密码']]);
  assert.deepEqual(await matchLine(page), ['setup-match', '']);

  const submit = page.locator('.security-modal .btn-save');
  const cases = [
    // [current, new, confirm, error, match line]
    ['   ', '1234567', 'x', '请输入当前主密码', ['setup-match err', '两次输入不一致']],
    [MASTER, '1234567', '1234567', '新主密码至少需要 8 位', ['setup-match ok', '两次输入一致']],
    // Code units, not characters: three characters outside the BMP are six units.
    [MASTER, '😀😀😀', '😀😀😀', '新主密码至少需要 8 位', ['setup-match ok', '两次输入一致']],
    [MASTER, 'new pass 1', 'new pass 2', '两次输入的新主密码不一致', ['setup-match err', '两次输入不一致']],
    ['wrong horse', 'new pass 1', 'new pass 1', '当前密码错误', ['setup-match ok', '两次输入一致']],
  ];
  for (const [current, next, confirm, error, match] of cases) {
    await fillChange(page, current, next, confirm);
    assert.deepEqual(await matchLine(page), match);
    await submit.click();
    await waitText(page, '.security-modal .err-msg', error);
  }
  // Cancelled texts come back after a lock and an unlock.
  await fillChange(page, MASTER, ' new pass 1 ', ' new pass 1 ');
  await page.locator('.security-modal .btn-cancel', { hasText: '取消' }).click();
  assert.equal(await modalOpen(page), false);
  await page.click('.lock-pill');
  await waitScreen(page, 'lock');
  await unlock(page, MASTER);
  await openModal(page, '主密码');
  assert.deepEqual(await changeFields(page).evaluateAll((els) => els.map((e) => e.value)),
    [MASTER, ' new pass 1 ', ' new pass 1 ']);
  assert.equal(await modalError(page), '', 'opening empties the error line');

  // Enter in a field runs the change; the new password is sent untrimmed.
  await changeFields(page).nth(2).press('Enter');
  await waitModalClosed(page);
  assert.equal(await toast(page), '主密码已更新');
  await openModal(page, '主密码');
  assert.deepEqual(await changeFields(page).evaluateAll((els) => els.map((e) => e.value)), ['', '', '']);
  await page.keyboard.press('Escape');
  await waitModalClosed(page);

  await page.click('.lock-pill');
  await waitScreen(page, 'lock');
  for (const wrong of [MASTER, 'new pass 1']) {
    await page.fill('.lock-page .pwd-input', wrong);
    await page.click('.lock-page .unlock-btn');
    await waitText(page, '.lock-page .err-msg', '密码错误，请重试');
  }
  await unlock(page, ' new pass 1 ');
  assert.deepEqual(errors, []);
  await context.close();
});

test('Enter in a change or reset field does nothing while that request is under way', async () => {
  const { context, page } = await openBridged();
  await hold(page, 'change_master_password');
  await openModal(page, '主密码');
  await fillChange(page, MASTER, 'brand new pass', 'brand new pass');
  const field = changeFields(page).nth(1);
  await field.press('Enter');
  await waitText(page, '.security-modal .btn-save', '提交中...');
  assert.equal(await page.locator('.security-modal .btn-save').isDisabled(), true);
  await field.press('Enter');
  await field.press('Enter');
  await release(page, 'change_master_password');
  await waitModalClosed(page);
  assert.deepEqual(await calls(page), [
    ['change_master_password', { currentPassword: MASTER, newPassword: 'brand new pass' }],
  ]);

  await clearCalls(page);
  await hold(page, 'reset_vault');
  await openModal(page, '重置');
  const input = page.locator('.security-modal input.fl-input');
  await input.fill('RESET');
  await input.press('Enter');
  await waitText(page, '.security-modal .btn-save', '重置中...');
  await input.press('Enter');
  await release(page, 'reset_vault');
  await waitScreen(page, 'lock');
  assert.deepEqual(await calls(page), [['reset_vault', {}]]);
  await context.close();
});

test('a rejected change shows the backend\'s text and keeps the fields', async () => {
  const { context, page } = await openBridged();
  await openModal(page, '主密码');
  await fillChange(page, 'not it', 'brand new pass', 'brand new pass');
  await page.locator('.security-modal .btn-save').click();
  await waitText(page, '.security-modal .err-msg', '解密失败：密码错误');
  assert.equal(await page.locator('.security-modal .btn-save').textContent(), '确认修改');
  assert.deepEqual(await changeFields(page).evaluateAll((els) => els.map((e) => e.value)),
    ['not it', 'brand new pass', 'brand new pass']);
  await context.close();
});

test('backups in the preview: the mock folder, no backups, and an export that still toasts', async () => {
  const { context, page } = await openPreview();
  await openModal(page, '备份');
  assert.equal(await page.locator('.security-title').textContent(), '备份与恢复');
  await waitText(page, '.backup-path-val', '[mock] backups/');
  assert.equal(await page.locator('.backup-path-label').textContent(), '存放目录');
  await waitText(page, '.security-modal .backup-empty', '当前还没有可用备份。');
  await page.locator('.security-modal .btn-save', { hasText: '导出备份' }).click();
  await settle(page, async () => (await toast(page)) === '已导出保管库备份', 'export toast');
  assert.equal(await modalError(page), '');
  assert.equal(await page.locator('.backup-item').count(), 0);
  await context.close();
});

test('backups: listed in the backend\'s order, export relists and reveals, restore locks at once', async () => {
  const backups = [
    { path: '/b/vault-backup-1714500000.dat', name: 'vault-backup-1714500000.dat', created_at: 1714500000 },
    { path: '/b/old.dat', name: 'old.dat', created_at: 0 },
  ];
  const { context, page } = await openBridged({ backups });
  await hold(page, 'list_vault_backups');
  await openModal(page, '备份');
  await waitText(page, '.security-modal .backup-empty', '正在读取备份列表...');
  assert.equal(await page.locator('.security-modal .btn-save').textContent(), '处理中...');
  await release(page, 'list_vault_backups');
  await hold(page, 'list_vault_backups', false);
  await waitText(page, '.backup-path-val', '/home/u/.local/share/com.brassfen.cindrel/backups');
  assert.deepEqual(await page.locator('.backup-name').allTextContents(), ['vault-backup-1714500000.dat', 'old.dat']);
  const times = await page.locator('.backup-time').allTextContents();
  assert.match(times[0], /^2024\/04\/30 \d\d:\d\d$/);
  assert.equal(times[1], '未知时间');

  // Export: the copy, the new list, the reveal of that copy (its failure ignored), then the toast.
  await clearCalls(page);
  await failWith(page, 'opener.reveal_item_in_dir', 'no file manager');
  await page.locator('.security-modal .btn-save').click();
  await settle(page, async () => (await toast(page)) === '已导出保管库备份', 'export toast');
  assert.deepEqual(await calls(page), [
    ['export_vault_backup', {}],
    ['list_vault_backups', {}],
    ['opener.reveal_item_in_dir', { paths: ['/b/vault-backup-1714550400.dat'] }],
  ]);
  assert.equal(await page.locator('.backup-item').count(), 3);
  assert.equal(await modalError(page), '');

  // A failed export: its text, no toast, no listing.
  await page.clock.runFor(2200);
  await clearCalls(page);
  await failWith(page, 'export_vault_backup', '密库尚未创建，无法导出备份');
  await page.locator('.security-modal .btn-save').click();
  await waitText(page, '.security-modal .err-msg', '密库尚未创建，无法导出备份');
  assert.equal(await toast(page), null);
  assert.deepEqual(await calls(page), [['export_vault_backup', {}]]);

  // A failed restore stays in the vault view with the text.
  await failWith(page, 'restore_vault_backup', '备份文件不在备份目录内');
  await page.locator('.backup-item .cbtn').nth(1).click();
  await waitText(page, '.security-modal .err-msg', '备份文件不在备份目录内');
  assert.equal(await currentScreen(page), 'vault');

  // Restore: one press, no confirmation.
  await failWith(page, 'restore_vault_backup', null);
  await clearCalls(page);
  await page.locator('.backup-item .cbtn').nth(2).click();
  await waitScreen(page, 'lock');
  assert.deepEqual(await calls(page), [['restore_vault_backup', { backupPath: '/b/old.dat' }], ['lock_vault', {}]]);
  assert.equal(await modalOpen(page), false);
  await settle(page, async () => (await toast(page)) === '备份已恢复，请重新解锁', 'restore toast');
  assert.equal(await page.locator('.lock-page .pwd-input').getAttribute('placeholder'), '输入主密码');
  await context.close();
});

test('auto-lock: the six choices, the stored value marked, a new choice restarts the idle time', async () => {
  const { context, page } = await openPreview({ 'cindrel:auto-lock-minutes': '2.5' });
  await openModal(page, '自动锁定');
  assert.equal(await page.locator('.security-title').textContent(), '自动锁定');
  assert.deepEqual(await page.locator('.option-btn').allTextContents(),
    ['1 分钟', '5 分钟', '10 分钟', '30 分钟', '60 分钟', '120 分钟']);
  assert.equal(await page.locator('.option-btn.active').count(), 0);
  assert.equal(await page.locator('.security-modal .err-msg').count(), 0);
  await page.clock.runFor(60000);
  await page.locator('.option-btn', { hasText: '30 分钟' }).click();
  assert.equal(await toast(page), '自动锁定已设为 30 分钟');
  assert.equal(await modalOpen(page), false);
  assert.equal(await page.evaluate(() => localStorage.getItem('cindrel:auto-lock-minutes')), '30');
  // The old 2.5-minute deadline is gone; the new one counts from the choice.
  await page.clock.runFor(30 * 60000 - 1);
  assert.equal(await currentScreen(page), 'vault');
  await page.clock.runFor(1);
  await waitScreen(page, 'lock');
  assert.equal(await toast(page), '保管库已因自动锁定而关闭');
  await unlock(page, MASTER);
  await openModal(page, '自动锁定');
  assert.deepEqual(await page.locator('.option-btn.active').allTextContents(), ['30 分钟']);
  await page.locator('.security-modal .btn-cancel', { hasText: '关闭' }).click();
  assert.equal(await modalOpen(page), false);
  await context.close();
});

test('reset: the word in any case with outer spaces passes; the set-up form follows and no idle lock', async () => {
  const { context, page } = await openPreview();
  await openModal(page, '重置');
  assert.equal(await page.locator('.security-text').textContent(),
    '这会删除本地 `vault.dat`，所有条目都会被清空。输入 RESET 继续。');
  const input = page.locator('.security-modal input.fl-input');
  assert.equal(await input.getAttribute('placeholder'), '输入 RESET');
  for (const wrong of ['', 'RESE T', 'RESETX', 'reset.']) {
    await input.fill(wrong);
    await page.locator('.security-modal .btn-save.danger-save').click();
    await waitText(page, '.security-modal .err-msg', '请输入 RESET 以确认重置');
    assert.equal(await currentScreen(page), 'vault', JSON.stringify(wrong));
  }
  assert.notEqual(await page.evaluate(() => localStorage.getItem('mock-vault:password')), null);
  // Overlay click closes, the typed word stays.
  await page.mouse.click(5, 845);
  assert.equal(await modalOpen(page), false);
  await openModal(page, '重置');
  assert.equal(await input.inputValue(), 'reset.');
  await input.fill(' reSeT\u3000');
  await input.press('Enter');
  await waitScreen(page, 'lock');
  assert.equal(await toast(page), '保管库已重置');
  assert.equal(await modalOpen(page), false);
  assert.equal(await page.locator('.lock-page .pwd-input').first().getAttribute('placeholder'), '设置主密码');
  assert.deepEqual(await page.locator('.lock-page .pwd-input').evaluateAll((els) => els.map((e) => e.value)), ['', '']);
  assert.equal(await page.evaluate(() => localStorage.getItem('mock-vault:password')), null);
  await page.clock.runFor(10 * 60000);
  assert.equal(await toast(page), null);
  assert.equal(await currentScreen(page), 'lock');

  // A new vault starts empty and its reset field starts empty too.
  await page.fill('.lock-page .pwd-input >> nth=0', 'second vault 1');
  await page.fill('.lock-page .pwd-input >> nth=1', 'second vault 1');
  await page.click('.lock-page .unlock-btn');
  await waitScreen(page, 'success');
  await page.clock.runFor(1800);
  await waitScreen(page, 'vault');
  assert.equal(await page.locator('.pool-grid .pc').count(), 0);
  await openModal(page, '重置');
  assert.equal(await input.inputValue(), '');
  await context.close();
});
