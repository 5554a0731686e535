import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, fakeShellScript, shellCalls, useBrowser } from './harness.mjs';
import { settle, text } from './pageState.mjs';

const env = useBrowser();

const SIZE_BTN = '.window-action.font-scale-btn >> nth=0';
const FONT_BTN = '.window-action.font-scale-btn >> nth=1';
const windowCalls = (page) => shellCalls(page, (cmd) => cmd.startsWith('window.'));
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

async function pressSizeAndSettle(page, expectedCalls) {
  const before = (await windowCalls(page)).length;
  await page.click(SIZE_BTN);
  await settle(page, async () => (await windowCalls(page)).length === before + expectedCalls, 'window calls');
  return (await windowCalls(page)).slice(before).map((c) => [c.cmd, c.args]);
}

test('size presets: unmaximise, set size, centre, each after the previous completed; maximise for "lg"', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, {
    clock: false, initScript: fakeShellScript({ delayMs: 30 }), storage: { 'cindrel:win-size': 'lg' },
  });
  assert.equal(await text(page, `${SIZE_BTN} >> .fz-label`), '大');
  assert.equal(await page.locator(SIZE_BTN).getAttribute('title'), '界面大小：大（点击切换）');
  assert.deepEqual(await windowCalls(page), [], 'the stored preset does not resize the window at start');

  const main = { label: 'main' };
  assert.deepEqual(await pressSizeAndSettle(page, 3), [
    ['window.unmaximize', main], ['window.set_size', { label: 'main', value: { width: 410, height: 860 } }],
    ['window.center', main]]);
  await settle(page, async () => (await stored(page, 'cindrel:win-size')) === 'sm', 'stored sm');
  assert.equal(await text(page, `${SIZE_BTN} >> .fz-label`), '小');
  assert.deepEqual(await pressSizeAndSettle(page, 3), [
    ['window.unmaximize', main], ['window.set_size', { label: 'main', value: { width: 1080, height: 860 } }],
    ['window.center', main]]);
  assert.deepEqual(await pressSizeAndSettle(page, 1), [['window.maximize', main]]);
  await settle(page, async () => (await stored(page, 'cindrel:win-size')) === 'lg', 'stored lg');

  // Every window call started only after the one before it had ended.
  const events = (await page.evaluate(() => window.__shellCalls)).filter((c) => c.cmd.startsWith('window.'));
  for (let i = 0; i < events.length; i += 1) assert.equal(events[i].at, i % 2 === 0 ? 'start' : 'end');
  await context.close();
});

test('a failing window operation stops the size change and keeps the preset', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, { clock: false, initScript: fakeShellScript() });
  await page.evaluate(() => { window.__failNext['window.set_size'] = 'no display'; });
  await page.click(SIZE_BTN);
  await settle(page, async () => (await windowCalls(page)).length === 2, 'two window calls');
  await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual((await windowCalls(page)).map((c) => c.cmd), ['window.unmaximize', 'window.set_size']);
  assert.equal(await text(page, `${SIZE_BTN} >> .fz-label`), '小');
  assert.equal(await stored(page, 'cindrel:win-size'), null);
  assert.equal(await page.locator('.toast.show').count(), 0, 'nothing is shown');
  await context.close();
});

test('a press on the bar drags the window, a press on a button does not; minimise and close', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, { clock: false, initScript: fakeShellScript() });
  const drags = async () => (await windowCalls(page)).filter((c) => c.cmd === 'window.start_dragging');
  for (const selector of ['.window-action >> nth=0', '.window-action >> nth=1', '.window-action >> nth=2',
    '.window-action >> nth=3']) {
    const box = await page.locator(selector).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.up();
  }
  await new Promise((r) => setTimeout(r, 150));
  assert.deepEqual(await drags(), []);
  const calls = (await windowCalls(page)).map((c) => c.cmd);
  assert.ok(calls.includes('window.minimize') && calls.includes('window.close'));

  for (const selector of ['.window-title', '.window-brand-mark', '.window-bar']) {
    const box = await page.locator(selector).boundingBox();
    await page.mouse.move(box.x + 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.up();
  }
  await settle(page, async () => (await drags()).length === 3, 'three drags');
  assert.deepEqual((await drags())[0].args, { label: 'main' });
  await context.close();
});

test('in the preview the size label and the font scale cycle, are stored and survive a reload', async () => {
  const { context, page } = await openPage(env.browser, env.server.url, {
    clock: false, storage: { 'cindrel:font-scale': 'huge' },
  });
  const rootClass = () => page.locator('#root > .app').getAttribute('class');
  assert.equal(await rootClass(), 'app fz-sm');
  assert.equal(await page.locator(FONT_BTN).getAttribute('title'), '字体大小：小（点击切换）');

  for (const [size, label] of [['md', '中'], ['lg', '大'], ['sm', '小'], ['md', '中']]) {
    await page.click(FONT_BTN);
    assert.equal(await rootClass(), `app fz-${size}`);
    assert.equal(await text(page, `${FONT_BTN} >> .fz-label`), label);
    assert.equal(await stored(page, 'cindrel:font-scale'), size);
  }
  await page.click(SIZE_BTN);
  await settle(page, async () => (await stored(page, 'cindrel:win-size')) === 'md', 'stored md');
  assert.equal(await text(page, `${SIZE_BTN} >> .fz-label`), '中');

  await page.reload();
  await page.waitForSelector('#root .app');
  assert.equal(await rootClass(), 'app fz-md');
  assert.equal(await text(page, `${FONT_BTN} >> .fz-label`), '中');
  assert.equal(await text(page, `${SIZE_BTN} >> .fz-label`), '中');
  await context.close();
});
