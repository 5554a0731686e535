import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, previewVault, useBrowser } from './harness.mjs';
import { currentScreen, toast, unlock, waitScreen, settle } from './pageState.mjs';

const env = useBrowser();
let vault;
before(async () => {
  vault = await previewVault('correct horse');
});

const AUTO_LOCK_TOAST = '保管库已因自动锁定而关闭';
const storedMinutes = (page) => page.evaluate(() => localStorage.getItem('cindrel:auto-lock-minutes'));

async function openUnlocked(minutes) {
  const storage = minutes === undefined ? vault : { ...vault, 'cindrel:auto-lock-minutes': minutes };
  const opened = await openPage(env.browser, env.server.url, { storage });
  await unlock(opened.page, 'correct horse');
  return opened;
}

test('with no stored setting the vault locks after 5 idle minutes, with its toast for 2,200 ms', async () => {
  const { context, page } = await openUnlocked();
  assert.equal(await storedMinutes(page), '5');
  await page.clock.runFor(299999);
  assert.equal(await currentScreen(page), 'vault');
  await page.clock.runFor(1);
  await waitScreen(page, 'lock');
  assert.equal(await toast(page), AUTO_LOCK_TOAST);
  assert.equal(await page.locator('.lock-page .pwd-input').inputValue(), '');
  await page.clock.runFor(2199);
  assert.equal(await toast(page), AUTO_LOCK_TOAST);
  await page.clock.runFor(1);
  await settle(page, async () => (await toast(page)) === null, 'the toast to hide');
  await context.close();
});

test('mouse movement and key presses restart the idle time; the old deadline brings nothing', async () => {
  const { context, page } = await openUnlocked('1');
  await page.clock.runFor(50000);
  await page.mouse.move(200, 500);
  await page.clock.runFor(50000);
  await page.keyboard.press('Shift');
  await page.clock.runFor(59999);
  assert.equal(await currentScreen(page), 'vault');
  assert.equal(await toast(page), null);
  await page.mouse.down();
  await page.mouse.up();
  await page.clock.runFor(59999);
  assert.equal(await currentScreen(page), 'vault');
  await page.clock.runFor(1);
  await waitScreen(page, 'lock');
  assert.equal(await toast(page), AUTO_LOCK_TOAST);
  await context.close();
});

test('after a manual lock no automatic lock or toast follows, and input on the lock screen arms nothing', async () => {
  const { context, page } = await openUnlocked('1');
  await page.clock.runFor(30000);
  await page.click('.lock-pill');
  await waitScreen(page, 'lock');
  await page.clock.runFor(120000);
  await page.mouse.move(100, 400);
  await page.mouse.move(120, 420);
  await page.keyboard.press('Shift');
  await page.clock.runFor(600000);
  assert.equal(await currentScreen(page), 'lock');
  assert.equal(await toast(page), null);
  await context.close();
});

test('a fractional stored setting counts', async () => {
  const { context, page } = await openUnlocked('0.5');
  await page.clock.runFor(29999);
  assert.equal(await currentScreen(page), 'vault');
  await page.clock.runFor(1);
  await waitScreen(page, 'lock');
  assert.equal(await storedMinutes(page), '0.5');
  await context.close();
});

test('stored settings that are not a positive number start at 5 minutes and are written back', async () => {
  for (const [stored, expected] of [['0', '5'], ['-2', '5'], ['abc', '5'], ['', '5'], [' 10 ', '10']]) {
    const { context, page } = await openPage(env.browser, env.server.url, {
      clock: false, storage: { 'cindrel:auto-lock-minutes': stored },
    });
    await settle(page, async () => (await storedMinutes(page)) === expected, `${JSON.stringify(stored)} → ${expected}`);
    await context.close();
  }
});
