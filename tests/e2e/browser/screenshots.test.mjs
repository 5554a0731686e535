import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, previewVault, artifactPath, SMALL, MEDIUM, useBrowser } from './harness.mjs';
import { waitScreen, waitText, unlock } from './pageState.mjs';

const env = useBrowser();
let vault;
before(async () => {
  vault = await previewVault('correct horse');
});

const columns = (page, selector) =>
  page.locator(selector).evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);

for (const [name, viewport] of [['410', SMALL], ['1080', MEDIUM]]) {
  test(`lock, success and vault screens at ${viewport.width} × ${viewport.height}`, async () => {
    const { context, page, errors } = await openPage(env.browser, env.server.url, { viewport, storage: vault });
    await waitText(page, '.lock-page .pg-sub', '输入主密码以解锁本地保管库');
    await new Promise((r) => setTimeout(r, 600));
    await page.screenshot({ path: artifactPath(`lock-${name}.png`) });

    await page.fill('.lock-page .pwd-input', 'correct horse');
    await page.click('.lock-page .unlock-btn');
    await waitScreen(page, 'success');
    // The success sequence runs on real time (CSS); the page clock holds the screen.
    await new Promise((r) => setTimeout(r, 1500));
    await page.screenshot({ path: artifactPath(`success-${name}.png`) });
    await page.clock.runFor(1800);
    await waitScreen(page, 'vault');
    await new Promise((r) => setTimeout(r, 400));
    await page.screenshot({ path: artifactPath(`vault-${name}.png`) });

    // The top bar stacks in the narrow window and sits side by side in the wide one.
    assert.equal(await columns(page, '.vtopbar'), viewport.width <= 980 ? 1 : 2);
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('set-up screen with an error line at 410 × 860', async () => {
  const { context, page } = await openPage(env.browser, env.server.url);
  await waitText(page, '.lock-page .pg-sub', '创建一个强密码来保护你的保管库');
  await page.fill('input[placeholder="设置主密码"]', 'abcdefgh');
  await page.fill('input[placeholder="再次确认主密码"]', 'abcdefgx');
  await page.click('.unlock-btn');
  await new Promise((r) => setTimeout(r, 600));
  await page.screenshot({ path: artifactPath('setup-error-410.png') });
  await page.click('.eye');
  await context.close();
});

test('biometric screen at 410 × 860', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, { storage: vault });
  await waitText(page, '.lock-page .pg-sub', '输入主密码以解锁本地保管库');
  await page.click('.bio-btn');
  await waitScreen(page, 'bio');
  await new Promise((r) => setTimeout(r, 600));
  await page.screenshot({ path: artifactPath('bio-410.png') });
  await context.close();
});

test('the vault view keeps its tab after a lock, and "添加条目" shows the add tab', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, { storage: vault });
  await unlock(page, 'correct horse');
  await page.click('.ntab:text-is("健康检测")');
  assert.equal(await page.locator('.tab-panel.active').getAttribute('class'), 'tab-panel health-tab active');
  await page.click('.ntab:text-is("添加条目")');
  assert.equal(await page.locator('.tab-panel.active').getAttribute('class'), 'tab-panel add-tab active');
  await page.click('.lock-pill');
  await unlock(page, 'correct horse');
  assert.equal(await page.locator('.tab-panel.active').getAttribute('class'), 'tab-panel pool-tab active',
    'entering the vault shows the pool');
  await context.close();
});
