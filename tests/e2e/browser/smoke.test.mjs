import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveDist, launchBrowser } from './harness.mjs';

let server;
let browser;
before(async () => {
  server = await serveDist();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

test('the built page mounts its root component', async () => {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForSelector('#root .app');
  assert.equal(await page.title(), 'CINDREL');
  await page.close();
});
