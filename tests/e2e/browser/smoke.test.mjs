import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';

const env = useBrowser();

test('the built page mounts its root component', async () => {
  const page = await env.browser.newPage();
  await page.goto(env.server.url);
  await page.waitForSelector('#root .app');
  assert.equal(await page.title(), 'CINDREL');
  await page.close();
});
