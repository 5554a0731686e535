// When the web view's page process ends, the shell locks the vault and loads the page again; a page that
// keeps ending ends the app. The app is started here rather than by WebDriver, whose session ends with
// the page process; its page is reached through WebKit's remote inspector instead, which follows the view
// to its next page process. Run by run.sh (CTest label "app").
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import os from 'node:os';
import { findWindow, isRunning, sleep, webProcesses } from './driver.mjs';
import { startInspectedApp, stopApps } from './inspector.mjs';

const PASSWORD = 'correct horse 7';
const apps = [];

const startApp = () => startInspectedApp(apps, "document.readyState === 'complete' && !!document.querySelector('.lock-page')");

after(() => stopApps(apps));

// Kills the current page process and waits for the shell to start the next one.
async function killPage(app, seen) {
  const now = webProcesses(app.proc.pid);
  assert.equal(now.length, 1, `one page process, found ${now}`);
  seen.push(now[0]);
  process.kill(now[0], 'SIGKILL');
}

async function nextPageProcess(app, seen, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const fresh = webProcesses(app.proc.pid).filter((p) => !seen.includes(p));
    if (fresh.length) return fresh[0];
    if (Date.now() > end || !isRunning(app.proc.pid)) return null;
    await sleep(50);
  }
}

const lockScreen = (placeholder) => `document.readyState === 'complete' && location.href === 'app://localhost/index.html'
  && !!document.querySelector('.lock-page input[placeholder="${placeholder}"]')`;
const unlockScreen = lockScreen('输入主密码');
const setUpScreen = lockScreen('设置主密码');

// The kernel keeps how a reaped process ended from Linux 6.15 on; before, the shell can tell only when its
// watch reads the end before the engine reaps the process.
const [major, minor] = os.release().split('.').map(Number);
const KEEPS_THE_END = major > 6 || (major === 6 && minor >= 15);

test('a killed page process locks the vault and brings the unlock screen back', async () => {
  const app = await startApp();
  const { page } = app;
  assert.deepEqual(await page.invoke('setup_vault', { password: PASSWORD }), { ok: [] });
  const added = await page.invoke('add_entry', {
    entry: { icon: 'G', bg: '#111', fg: '#eee', name: 'GitHub', domain: 'github.com', user: 'ada', pass: 'p@ss-w0rd!',
      strength: 3, rarity: 'A' },
  });
  assert.equal(added.ok?.id, 1);
  assert.equal((await page.invoke('get_entries')).ok?.length, 1);

  const seen = [];
  const killed = Date.now();
  await killPage(app, seen);
  assert.ok(await nextPageProcess(app, seen), 'the page is loaded in a new page process');
  await page.waitFor(unlockScreen, 10000);
  const back = Date.now() - killed;
  assert.ok(back < 10000, `unlock screen after ${back} ms`);

  // The shell said so, with the signal.
  const said = app.stderr.match(/^cindrel: the page process ended: .*$/gm) ?? [];
  assert.equal(said.length, 1, app.stderr);
  assert.match(said[0], KEEPS_THE_END ? /: crashed, signal 9 \(SIGKILL\)$/ : /: crashed(, signal 9 \(SIGKILL\))?$/);

  // The new page has the bridge, and the backend was locked when the old page ended.
  assert.deepEqual(await page.invoke('get_entries'), { err: '密库未解锁' });

  // The unlock screen answers real key presses, and the vault opens with its password.
  const win = findWindow();
  execFileSync('xdotool', ['windowfocus', '--sync', win]);
  await page.evaluate('document.querySelector(\'.lock-page input[placeholder="输入主密码"]\').focus(), null');
  execFileSync('xdotool', ['type', '--delay', '20', PASSWORD]);
  execFileSync('xdotool', ['key', 'Return']);
  await page.waitFor("getComputedStyle(document.querySelector('.vault-layout')).display !== 'none'", 20000);
  assert.deepEqual(await page.evaluate("[...document.querySelectorAll('.pool-grid .pc .pc-sub')].map((e) => e.textContent)"),
    ['ada']);
  assert.equal((await page.invoke('get_entries')).ok?.length, 1);
});

test('a page process that ends three times within a minute ends the app with status 1', async () => {
  const app = await startApp();
  const seen = [];
  await killPage(app, seen);
  assert.ok(await nextPageProcess(app, seen), 'reloaded after the first end');
  await app.page.waitFor(setUpScreen, 10000);
  await killPage(app, seen);
  assert.ok(await nextPageProcess(app, seen), 'reloaded after the second end');
  await app.page.waitFor(setUpScreen, 10000);
  await killPage(app, seen);

  const { code, signal } = await app.exited;
  assert.deepEqual({ code, signal }, { code: 1, signal: null });
  // A line for each end, then the last word.
  const lines = app.stderr.trim().split('\n');
  assert.equal(lines.length, 4, app.stderr);
  for (const l of lines.slice(0, 3)) assert.match(l, /^cindrel: the page process ended: crashed/);
  assert.equal(lines[3], 'cindrel: the page process ended 3 times within a minute; giving up');
});
