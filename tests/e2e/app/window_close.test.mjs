// Closes sent without waiting for the answer of the one before, alone or racing other window commands
// (the title bar's × sends one on every click). Each case starts its own app, directly rather than through
// WebDriver, so that its standard error and exit status can be read; the page is reached through WebKit's
// remote inspector. Run by run.sh (CTest label "app").
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startInspectedApp, stopApps } from './inspector.mjs';

const apps = [];

const startApp = () => startInspectedApp(apps, "document.readyState === 'complete' && !!document.querySelector('.window-bar')");

after(() => stopApps(apps));

// How the app ended, or 'still running' after ms.
async function exitWithin(app, ms) {
  let timer;
  const late = new Promise((r) => { timer = setTimeout(() => r('still running'), ms); });
  try {
    return await Promise.race([app.exited, late]);
  } finally {
    clearTimeout(timer);
  }
}

const close = ['window.close', { label: 'main' }];
const cases = [
  ['two closes', [close, close]],
  ['five closes', [close, close, close, close, close]],
  ['a close racing set_size', [close, ['window.set_size', { label: 'main', value: { width: 1080, height: 860 } }], close]],
  ['a close racing maximize', [close, ['window.maximize', { label: 'main' }], close]],
];

for (const [name, calls] of cases) {
  test(`${name} without waiting: the app ends with status 0 and prints nothing`, async () => {
    const app = await startApp();
    const sends = calls.map(([cmd, args]) => `window.__SHELL__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);
    // All sent in one turn of the page's event loop. The page may be gone before the inspector answers, so
    // its answer is not waited for.
    app.page.evaluate(`${sends.join('\n')} null`, 2000).catch(() => {});
    const ended = await exitWithin(app, 20000);
    assert.deepEqual(ended, { code: 0, signal: null });
    assert.equal(app.stderr, '');
  });
}
