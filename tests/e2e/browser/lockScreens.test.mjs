import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, previewVault, useBrowser } from './harness.mjs';
import { currentScreen, text, waitScreen, waitText, unlock, settle, toast } from './pageState.mjs';

const env = useBrowser();
let vault;
before(async () => {
  vault = await previewVault('correct horse');
});

test('empty storage starts in set-up mode; set-up checks, then success screen, then the vault after 1,800 ms', async () => {
  const { context, page, errors } = await openPage(env.browser, env.server.url);
  await waitText(page, '.lock-page .pg-sub', '创建一个强密码来保护你的保管库');
  assert.equal(await text(page, '.app-badge'), '🔐 主密码仅保存在本机，不上传任何服务器');
  const [pw, confirm] = [page.locator('input[placeholder="设置主密码"]'), page.locator('input[placeholder="再次确认主密码"]')];
  assert.equal(await text(page, '.setup-match'), '');

  // Seven characters: the length rule wins even though the confirmation differs.
  await pw.fill('1234567');
  await confirm.fill('7654321');
  await page.click('text=创建保管库');
  assert.equal(await text(page, '.lock-page .err-msg'), '主密码至少需要 8 位');
  assert.match(await pw.getAttribute('class'), /\berr\b/);
  assert.match(await confirm.getAttribute('class'), /\berr\b/);
  assert.equal(await page.evaluate(() => localStorage.getItem('mock-vault:password')), null);

  await pw.fill('12345678');
  await confirm.fill('12345679');
  assert.equal(await text(page, '.setup-match'), '两次输入不一致');
  assert.equal(await page.locator('.setup-match').getAttribute('class'), 'setup-match err');
  await confirm.press('Enter');
  assert.equal(await text(page, '.lock-page .err-msg'), '两次输入的主密码不一致');

  await confirm.fill('12345678');
  assert.equal(await text(page, '.setup-match'), '两次输入一致');
  assert.equal(await page.locator('.setup-match').getAttribute('class'), 'setup-match ok');
  await page.click('text=创建保管库');
  await waitScreen(page, 'success');
  assert.equal(await text(page, '.succ-title'), '保管库创建成功');
  assert.equal(await text(page, '.lock-page .err-msg'), '');
  const stored = await page.evaluate(() => localStorage.getItem('mock-vault:password'));
  assert.ok(stored && !stored.includes('12345678'), 'the master password is not stored as text');

  await page.clock.runFor(1799);
  assert.equal(await currentScreen(page), 'success');
  await page.clock.runFor(1);
  await waitScreen(page, 'vault');
  assert.equal(await text(page, '.ntab.active'), '密码库');
  assert.equal(await page.locator('.tab-panel.active').getAttribute('class'), 'tab-panel pool-tab active');

  // After a lock the unlock form is shown, and the new password opens the vault.
  await page.click('.lock-pill');
  await waitScreen(page, 'lock');
  assert.equal(await text(page, '.lock-page .pg-sub'), '输入主密码以解锁本地保管库');
  await unlock(page, '12345678');
  assert.deepEqual(errors, []);
  await context.close();
});

test('unlock failures: the message, then the counter text from the third failure; a blank attempt does not count', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, { storage: vault });
  await waitText(page, '.lock-page .pg-sub', '输入主密码以解锁本地保管库');
  const field = page.locator('.lock-page .pwd-input');
  await page.click('.lock-page .unlock-btn');
  assert.equal(await text(page, '.lock-page .err-msg'), '请输入主密码');
  await field.fill('   ');
  await field.press('Enter');
  assert.equal(await text(page, '.lock-page .err-msg'), '请输入主密码');

  const expected = ['密码错误，请重试', '密码错误，请重试', '已失败 3 次，建议改用生物识别演示入口',
    '已失败 4 次，建议改用生物识别演示入口'];
  for (const [i, message] of expected.entries()) {
    await field.fill(`wrong ${i}`);
    await field.press('Enter');
    await waitText(page, '.lock-page .err-msg', message);
    assert.match(await field.getAttribute('class'), /\berr\b/);
    // Typing does not clear the error line.
    await field.type('x');
    assert.equal(await text(page, '.lock-page .err-msg'), message);
  }

  // A success resets the counter: the next failure shows the message again.
  await unlock(page, 'correct horse');
  assert.equal(await text(page, '.succ-title'), '主密码验证成功');
  await page.click('.lock-pill');
  await waitScreen(page, 'lock');
  assert.equal(await field.inputValue(), '', 'a lock empties the unlock field');
  assert.equal(await field.getAttribute('type'), 'password');
  await field.fill('nope');
  await field.press('Enter');
  await waitText(page, '.lock-page .err-msg', '密码错误，请重试');
  await context.close();
});

test('Enter that only confirms an input-method composition does nothing', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, { storage: vault });
  await waitText(page, '.lock-page .pg-sub', '输入主密码以解锁本地保管库');
  await page.locator('.lock-page .pwd-input').evaluate((input) => {
    input.focus();
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true }));
  });
  assert.equal(await text(page, '.lock-page .err-msg'), '');
  await context.close();
});

test('the eye button shows the password fields as text', async () => {
  const { context, page } = await openPage(env.browser, env.server.url);
  await waitText(page, '.lock-page .pg-sub', '创建一个强密码来保护你的保管库');
  assert.deepEqual(await page.locator('.lock-page .pwd-input').evaluateAll((els) => els.map((e) => e.type)),
    ['password', 'password']);
  await page.click('.lock-page .eye');
  assert.deepEqual(await page.locator('.lock-page .pwd-input').evaluateAll((els) => els.map((e) => e.type)),
    ['text', 'text']);
  assert.equal(await text(page, '.lock-page .eye'), '🙈');
  await context.close();
});

test('locking by Ctrl+L, Ctrl+Shift+L and Meta+L only from the vault view', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, { storage: vault });
  await waitText(page, '.lock-page .pg-sub', '输入主密码以解锁本地保管库');
  await page.keyboard.press('Control+L');
  assert.equal(await currentScreen(page), 'lock');
  for (const combo of ['Control+l', 'Control+Shift+L', 'Meta+l']) {
    await unlock(page, 'correct horse');
    await page.keyboard.press(combo);
    await waitScreen(page, 'lock');
  }
  assert.equal(await toast(page), null, 'a manual lock shows no toast');
  await context.close();
});

test('Escape closes the modal first, then steps back from the biometric screen; Ctrl+L locks over a modal', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, { storage: vault });
  await waitText(page, '.lock-page .pg-sub', '输入主密码以解锁本地保管库');
  await unlock(page, 'correct horse');
  await page.click('.tool-pill:text-is("备份")');
  assert.equal(await page.locator('.modal-backdrop').count(), 1);
  await page.click('.security-modal');
  assert.equal(await page.locator('.modal-backdrop').count(), 1, 'a click inside the box keeps it open');
  await page.mouse.click(5, 300);
  assert.equal(await page.locator('.modal-backdrop').count(), 0, 'a click on the overlay closes it');

  await page.click('.tool-pill:text-is("CSV")');
  assert.equal(await page.locator('.security-modal.csv-modal').count(), 1);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.modal-backdrop').count(), 0);
  await page.keyboard.press('Escape');
  assert.equal(await currentScreen(page), 'vault', 'a second Escape does nothing');

  await page.click('.tool-pill:text-is("主密码")');
  await page.keyboard.press('Control+l');
  await waitScreen(page, 'lock');
  assert.equal(await page.locator('.modal-backdrop').count(), 0);

  await page.click('.bio-btn');
  assert.equal(await currentScreen(page), 'bio');
  await page.keyboard.press('Escape');
  assert.equal(await currentScreen(page), 'lock');
  await context.close();
});

test('biometric demonstration: blank field, failure, then success after 700 ms', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, { storage: vault });
  await waitText(page, '.lock-page .pg-sub', '输入主密码以解锁本地保管库');
  await page.click('.bio-btn');
  assert.equal(await text(page, '.bio-status'), '将指纹放置于传感器上，点击进行模拟识别');
  await page.click('.bio-scanner');
  assert.equal(await currentScreen(page), 'lock');
  assert.equal(await text(page, '.lock-page .err-msg'), '请先输入主密码，再进入生物识别演示');

  // Two failed password unlocks first, so the count would show if the demonstration counted.
  const field = page.locator('.lock-page .pwd-input');
  for (let i = 0; i < 2; i += 1) {
    await field.fill(`wrong ${i}`);
    await field.press('Enter');
    await waitText(page, '.lock-page .err-msg', '密码错误，请重试');
    await page.evaluate(() => null);
  }
  await page.click('.bio-btn');
  await page.click('.bio-scanner');
  await waitText(page, '.bio-status', '识别失败，请返回后重试');
  assert.equal(await currentScreen(page), 'bio');
  await page.click('.bio-back');
  assert.equal(await text(page, '.lock-page .err-msg'), '密码错误，请重试');
  await field.fill('still wrong');
  await field.press('Enter');
  await waitText(page, '.lock-page .err-msg', '已失败 3 次，建议改用生物识别演示入口');

  await field.fill('correct horse');
  await page.click('.bio-btn');
  await page.click('.bio-scanner');
  await settle(page, async () => (await text(page, '.bio-status')) === '识别中...', 'scanning');
  // Let the answer arrive, then the 700 ms wait runs on the page clock.
  await new Promise((r) => setTimeout(r, 800));
  await page.clock.runFor(699);
  assert.equal(await currentScreen(page), 'bio');
  await page.clock.runFor(1);
  await waitScreen(page, 'success');
  assert.equal(await text(page, '.succ-title'), '生物识别通过');
  assert.equal(await text(page, '.bio-status'), '将指纹放置于传感器上，点击进行模拟识别');
  await context.close();
});
