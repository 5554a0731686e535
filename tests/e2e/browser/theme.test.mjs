import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, previewVault, useBrowser } from './harness.mjs';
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
