// The real application, end to end: the automation-enabled test build under Xvfb with openbox, driven
// through WebKitWebDriver. Run by tests/e2e/app/run.sh (CTest label "app").
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import {
  Driver, artifactPath, childPid, findWindow, isRunning, screenSize, sleep, tempDataHome, webProcesses, windowGeometry,
  xprop,
} from './driver.mjs';

const home = tempDataHome();
const savePath = path.join(home, 'export.csv');
const vaultFile = path.join(home, 'com.brassfen.cindrel', 'vault.dat');
let driver;
let win;

async function until(what, check, timeoutMs = 8000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() > end) assert.fail(`timed out: ${what}`);
    await sleep(100);
  }
}

const entry = {
  icon: 'G', bg: '#111', fg: '#eee', name: 'GitHub', domain: 'github.com', user: 'ada', pass: 'p@ss-w0rd!',
  strength: 3, rarity: 'A', note: null, group: '工作',
};

before(async () => {
  driver = await Driver.start({ XDG_DATA_HOME: home, CINDREL_TEST_SAVE_PATH: savePath });
  await driver.newSession();
  await driver.waitFor("return document.readyState === 'complete' && !!document.querySelector('.window-bar')");
  win = findWindow();
});

after(async () => {
  if (driver) await driver.stop();
});

test('the window is 410 x 860, centred, undecorated and titled "Cindrel"', async () => {
  const screen = screenSize();
  const g = await until('window mapped at its size', () => {
    const g = windowGeometry(win);
    return g.width === 410 && g.height === 860 ? g : null;
  });
  assert.equal(g.x, Math.floor((screen.width - 410) / 2));
  assert.equal(g.y, Math.floor((screen.height - 860) / 2));
  // Motif hints: flags has the decorations bit, decorations are none.
  assert.match(xprop(win, '_MOTIF_WM_HINTS'), /= 0x2, 0x0,/);
  assert.match(xprop(win, '_NET_WM_NAME'), /= "Cindrel"$/);
  assert.match(xprop(win, '_NET_WM_ICON'), /Icon \(16 x 16\)/);
  execFileSync('import', ['-window', win, artifactPath('app-window.png')]);
});

test('a real pointer drag on the title bar moves the frameless window', async () => {
  const xdo = (...args) => execFileSync('xdotool', args.map(String));
  const g = windowGeometry(win);
  xdo('mousemove', g.x + 150, g.y + 20);
  await sleep(100);
  xdo('mousedown', 1);
  await sleep(200);
  for (let i = 1; i <= 10; i++) {
    xdo('mousemove', g.x + 150 + i * 10, g.y + 20 + i * 6);
    await sleep(30);
  }
  xdo('mouseup', 1);
  await until('moved by the drag', () => {
    const now = windowGeometry(win);
    return now.x === g.x + 100 && now.y === g.y + 60;
  });
});

test('after a click has ended, start dragging moves nothing', async () => {
  const xdo = (...args) => execFileSync('xdotool', args.map(String));
  const g = windowGeometry(win);
  xdo('mousemove', g.x + 150, g.y + 20);
  xdo('click', 1);
  await sleep(300);
  assert.deepEqual(await driver.invoke('window.start_dragging', { label: 'main' }),
    { err: 'no mouse press to start dragging from' });
  for (let i = 1; i <= 5; i++) {
    xdo('mousemove', g.x + 150 + i * 20, g.y + 20 + i * 10);
    await sleep(30);
  }
  await sleep(300);
  const now = windowGeometry(win);
  assert.deepEqual([now.x, now.y], [g.x, g.y]);
});

test('the page comes from app://localhost/ with the bridge injected before it', async () => {
  assert.equal(await driver.url(), 'app://localhost/index.html');
  const shape = await driver.execute(`
    const d = Object.getOwnPropertyDescriptor(window, '__SHELL__');
    return { configurable: d.configurable, writable: d.writable, frozen: Object.isFrozen(d.value),
             invoke: typeof d.value.invoke, label: d.value.metadata.currentWindow.label };`);
  assert.deepEqual(shape, { configurable: false, writable: false, frozen: true, invoke: 'function', label: 'main' });
  // The module script and style sheet were served with their types and no content-security policy.
  const assets = await driver.run(`
    const urls = [...document.querySelectorAll('script[src], link[rel=stylesheet]')].map((e) => e.src || e.href);
    const out = [];
    for (const u of urls) {
      const r = await fetch(u);
      out.push([new URL(u).pathname.split('.').pop(), r.headers.get('content-type'), r.headers.get('content-security-policy')]);
    }
    // Paths with escapes that a URI parser refuses fall back to the markup like any other.
    for (const p of ['/no/such/page', '/%zz', '/%00', '/%ff']) {
      const r = await fetch(p);
      out.push([p, r.headers.get('content-type'), (await r.text()).includes('id="root"')]);
    }
    return out;`);
  assert.deepEqual(assets.ok, [
    ['js', 'text/javascript', null], ['css', 'text/css', null], ['/no/such/page', 'text/html', true],
    ['/%zz', 'text/html', true], ['/%00', 'text/html', true], ['/%ff', 'text/html', true],
  ]);
  // Navigating there shows the page, with its bridge.
  await driver.navigate('app://localhost/%zz');
  await driver.waitFor("return document.readyState === 'complete' && !!document.querySelector('.window-bar')");
  assert.equal(await driver.execute("return location.pathname + ' ' + typeof window.__SHELL__.invoke"), '/%zz function');
  assert.deepEqual(await driver.invoke('vault_exists'), { ok: false });
  await driver.navigate('app://localhost/index.html');
  await driver.waitFor("return document.readyState === 'complete' && !!document.querySelector('.window-bar')");
});

test('the vault round-trips through the real bridge and the real vault file', async () => {
  assert.deepEqual(await driver.invoke('vault_exists'), { ok: false });
  assert.deepEqual(await driver.invoke('setup_vault', { password: 'correct horse' }), { ok: [] });
  assert.ok(existsSync(vaultFile));
  const added = await driver.invoke('add_entry', { entry });
  assert.equal(added.ok.id, 1);
  assert.equal(added.ok.name, 'GitHub');
  assert.deepEqual(await driver.invoke('lock_vault'), { ok: null });
  assert.deepEqual(await driver.invoke('get_entries'), { err: '密库未解锁' });
  const wrong = await driver.invoke('unlock_vault', { password: 'wrong horse' });
  assert.equal(typeof wrong.err, 'string');
  const unlocked = await driver.invoke('unlock_vault', { password: 'correct horse' });
  assert.deepEqual(unlocked.ok, [added.ok]);
  // Argument refusals come from the handler as plain text naming the key.
  const bad = await driver.invoke('delete_entry', { id: -1 });
  assert.equal(typeof bad.err, 'string');
  assert.match(bad.err, /id/);
});

test('refused and unknown commands fail with their texts as plain strings', async () => {
  const cases = [
    ['no_such_command', {}, 'command no_such_command not found'],
    ['Lock_vault', {}, 'command Lock_vault not found'],
    ['dialog.message', { message: 'hi' }, 'dialog.message not allowed on window "main"'],
    ['dialog.open', {}, 'dialog.open not allowed on window "main"'],
    ['fs.read_file', { path: '/etc/passwd' }, 'fs.read_file not allowed on window "main"'],
    ['opener.open_url', { url: 'file:///etc/passwd' }, 'not allowed to open url file:///etc/passwd'],
    ['opener.open_url', { url: 'javascript:alert(1)' }, 'not allowed to open url javascript:alert(1)'],
    ['clipboard.write_text', {}, 'invalid args `text` for command `clipboard.write_text`: missing field `text`'],
    ['window.minimize', { label: 'other' }, 'window not found'],
  ];
  for (const [cmd, args, text] of cases) {
    assert.deepEqual(await driver.invoke(cmd, args), { err: text }, cmd);
  }
});

test('a message without the injected bridge token counts as another origin', async () => {
  const r = await driver.run(`
    return window.webkit.messageHandlers.cindrel.postMessage(JSON.stringify({ cmd: 'vault_exists', args: {} }));`);
  assert.deepEqual(JSON.parse(r.ok), { err: 'vault_exists not allowed from this origin' });
  // Navigation away from the application's origin is refused; the page stays.
  await driver.execute("location.href = 'http://127.0.0.1:9/'; return null;");
  await sleep(500);
  assert.equal(await driver.url(), 'app://localhost/index.html');
});

test('a hostile page neither crashes the shell nor sees the bridge token', async () => {
  const r = await driver.run(`
    const seen = [String(window.__SHELL__.invoke)];
    Object.defineProperty(Object.prototype, 'toJSON', { configurable: true, value() {
      for (const [k, v] of Object.entries(this)) seen.push(k, String(v));
      return this;
    } });
    try {
      const deep = '{"cmd":"vault_exists","args":' + '['.repeat(200000) + ']'.repeat(200000) + '}';
      const raw = JSON.parse(await window.webkit.messageHandlers.cindrel.postMessage(deep));
      const tooDeep = await window.__SHELL__.invoke('vault_exists', JSON.parse('['.repeat(65) + ']'.repeat(65)))
        .catch((e) => ({ err: e }));
      const answer = await window.__SHELL__.invoke('vault_exists', { probe: 'seen' });
      return { raw, tooDeep, answer, seen };
    } finally {
      delete Object.prototype.toJSON;
    }`);
  assert.deepEqual(r.ok.raw, { err: 'vault_exists not allowed from this origin' });
  assert.deepEqual(r.ok.tooDeep, { err: 'invalid bridge message' });
  assert.equal(r.ok.answer, true);
  assert.ok(r.ok.seen.includes('probe'), 'the hook ran');
  for (const s of r.ok.seen) assert.doesNotMatch(s, /token|[0-9a-f]{32}/);
});

test('invoke answers whatever its arguments do with a promise that rejects with text', async () => {
  const r = await driver.run(`
    // Its toString throws a value whose own toString throws too.
    const unprintable = () => ({ toString() { throw { toString() { throw new Error('again'); } }; } });
    const cyclic = {};
    cyclic.self = cyclic;
    const revoked = Proxy.revocable({}, {});
    revoked.revoke();
    const cases = {
      name: [unprintable(), {}],
      namePrimitive: [{ [Symbol.toPrimitive]() { throw unprintable(); } }, {}],
      nameError: [{ toString() { throw new RangeError('no name'); } }, {}],
      toJSON: ['vault_exists', { toJSON() { throw unprintable(); } }],
      getter: ['vault_exists', { get x() { throw unprintable(); } }],
      cyclic: ['vault_exists', cyclic],
      bigint: ['vault_exists', { n: 1n }],
      revoked: ['vault_exists', revoked.proxy],
      trap: ['vault_exists', new Proxy({}, { ownKeys() { throw unprintable(); } })],
    };
    const out = {};
    for (const [key, [cmd, args]] of Object.entries(cases)) {
      let pending;
      try {
        pending = window.__SHELL__.invoke(cmd, args);
      } catch {
        out[key] = 'threw';
        continue;
      }
      if (!(pending instanceof Promise)) { out[key] = 'no promise'; continue; }
      out[key] = await pending.then(() => 'resolved', (e) => (typeof e === 'string' ? e : 'not text'));
    }
    out.after = await window.__SHELL__.invoke('vault_exists', {});
    return out;`);
  const { name, namePrimitive, nameError, cyclic, bigint, revoked, after, ...rest } = r.ok;
  assert.deepEqual({ name, namePrimitive, nameError, after },
    { name: 'invalid bridge message', namePrimitive: 'invalid bridge message', nameError: 'RangeError: no name', after: true });
  assert.deepEqual(rest, { toJSON: 'invalid bridge message', getter: 'invalid bridge message', trap: 'invalid bridge message' });
  for (const text of [cyclic, bigint, revoked]) assert.match(text, /^TypeError: /);
});

test('the granted shell commands work: clipboard, save dialog, window commands', async () => {
  assert.deepEqual(await driver.invoke('clipboard.write_text', { text: '复制的密码 p@ss' }), { ok: null });
  assert.deepEqual(await driver.invoke('clipboard.read_text', {}), { ok: '复制的密码 p@ss' });

  const chosen = await driver.run(`
    return window.__SHELL__.invoke('dialog.save', { options: { defaultPath: 'cindrel.csv', filters: [{ name: 'CSV 文件', extensions: ['csv'] }] } });`);
  assert.deepEqual(chosen, { ok: savePath });
  assert.deepEqual(await driver.invoke('write_text_file', { path: savePath, content: 'site,user\n' }), { ok: null });
  assert.ok(existsSync(savePath));

  const screen = screenSize();
  const geometry = (w, h) => () => {
    const g = windowGeometry(win);
    return g.width === w && g.height === h ? g : null;
  };
  for (const step of ['unmaximize', 'set_size', 'center']) {
    const extra = step === 'set_size' ? { value: { width: 1080, height: 860 } } : {};
    assert.deepEqual(await driver.invoke(`window.${step}`, { label: 'main', ...extra }), { ok: null }, step);
  }
  let g = await until('1080 x 860', geometry(1080, 860));
  await until('centred', () => {
    g = windowGeometry(win);
    return g.x === Math.floor((screen.width - 1080) / 2) && g.y === Math.floor((screen.height - 860) / 2);
  });

  assert.deepEqual(await driver.invoke('window.maximize', { label: 'main' }), { ok: null });
  await until('maximised', () => /_NET_WM_STATE_MAXIMIZED_HORZ/.test(xprop(win, '_NET_WM_STATE')));

  for (const step of ['unmaximize', 'set_size', 'center']) {
    const extra = step === 'set_size' ? { value: { width: 410, height: 860 } } : {};
    assert.deepEqual(await driver.invoke(`window.${step}`, { label: 'main', ...extra }), { ok: null }, step);
  }
  await until('back to 410 x 860', geometry(410, 860));
  await until('centred again', () => {
    g = windowGeometry(win);
    return g.x === Math.floor((screen.width - 410) / 2) && g.y === Math.floor((screen.height - 860) / 2);
  });

  assert.deepEqual(await driver.invoke('window.minimize', { label: 'main' }), { ok: null });
  await until('minimised', () => /_NET_WM_STATE_HIDDEN/.test(xprop(win, '_NET_WM_STATE')));
  assert.deepEqual(await driver.invoke('window.set_focus', { label: 'main' }), { ok: null });
  await until('shown again', () => !/_NET_WM_STATE_HIDDEN/.test(xprop(win, '_NET_WM_STATE')));
});

test('window.set_size keeps the window within the work area; the presets keep their sizes', async () => {
  const workarea = execFileSync('xprop', ['-root', '_NET_WORKAREA'], { encoding: 'utf8' });
  const [, , areaWidth, areaHeight] = workarea.split('=')[1].split(',').map(Number);
  const setSize = async (width, height) => {
    for (const step of ['unmaximize', 'set_size', 'center']) {
      const extra = step === 'set_size' ? { value: { width, height } } : {};
      assert.deepEqual(await driver.invoke(`window.${step}`, { label: 'main', ...extra }), { ok: null }, step);
    }
  };
  const geometry = (w, h) => () => {
    const g = windowGeometry(win);
    return g.width === w && g.height === h ? g : null;
  };
  await setSize(100000, 100000);
  const g = await until('the work area', geometry(areaWidth, areaHeight));
  assert.ok(g.width <= 1920 && g.height <= 1080, JSON.stringify(g));
  await setSize(1080, 860);
  await until('1080 x 860', geometry(1080, 860));
  await setSize(410, 860);
  await until('410 x 860', geometry(410, 860));
});

test('without a GPU the page paints with the CPU and draws with one rasterizer thread, unless set otherwise before start', async () => {
  // The values of names in the environment of the page processes of the app under driver d, and the names
  // of their threads.
  const pages = (d) => {
    const found = webProcesses(childPid(d.proc.pid));
    assert.ok(found.length > 0, 'no page process');
    return found;
  };
  const environment = (d, names) => [...new Set(pages(d).map((p) => readFileSync(`/proc/${p}/environ`, 'utf8')
    .split('\0').filter((v) => names.some((n) => v.startsWith(`${n}=`))).sort().join(' ')))];
  const threads = (d) => new Set(pages(d).flatMap((p) => readdirSync(`/proc/${p}/task`)
    .map((t) => readFileSync(`/proc/${p}/task/${t}/comm`, 'utf8').trim())));
  const NAMES = ['LP_NUM_THREADS', 'WEBKIT_SKIA_ENABLE_CPU_RENDERING'];
  // This display has no GPU: its GL is Mesa's software rasterizer.
  assert.deepEqual(environment(driver, NAMES), ['LP_NUM_THREADS=1 WEBKIT_SKIA_ENABLE_CPU_RENDERING=1']);
  assert.equal(threads(driver).has('SkiaGPUWorker'), false);
  assert.equal(threads(driver).has('SkiaCPUWorker'), true);
  const other = await Driver.start({ XDG_DATA_HOME: tempDataHome(), LP_NUM_THREADS: '3', WEBKIT_SKIA_ENABLE_CPU_RENDERING: '0' });
  try {
    await other.newSession();
    await other.waitFor("return document.readyState === 'complete' && !!document.querySelector('.window-bar')");
    assert.deepEqual(environment(other, NAMES), ['LP_NUM_THREADS=3 WEBKIT_SKIA_ENABLE_CPU_RENDERING=0']);
    assert.equal(threads(other).has('SkiaGPUWorker'), true);
  } finally {
    await other.stop();
  }
});

test('local storage and the vault survive a restart; the page starts on the unlock screen', async () => {
  await driver.execute("localStorage.setItem('cindrel:font-scale', 'md'); return null;");
  const pid = childPid(driver.proc.pid);
  // Sent after this script has returned: the window may be gone before WebDriver hears of a reply.
  await driver.execute("setTimeout(() => window.__SHELL__.invoke('window.close', { label: 'main' }), 100); return null;");
  // Closing the window ends the process.
  await until('the process ended', () => !isRunning(pid));
  await driver.stop();

  // The second run has no stubbed save answer: the real dialog shows.
  driver = await Driver.start({ XDG_DATA_HOME: home });
  await driver.newSession();
  await driver.waitFor("return document.readyState === 'complete' && !!document.querySelector('.window-bar')");
  assert.equal(await driver.execute("return localStorage.getItem('cindrel:font-scale')"), 'md');
  assert.deepEqual(await driver.invoke('vault_exists'), { ok: true });
  // The page's module saw the bridge at load: it asked the real backend, which has a vault, so it shows
  // the unlock screen (the browser preview would have shown set-up).
  await driver.waitFor("return !!document.querySelector('input[autocomplete=current-password]')");
  assert.equal(await driver.execute("return document.querySelector('.input-wrap-confirm')"), null);
  assert.equal(await driver.execute("return Object.keys(localStorage).filter((k) => k.startsWith('mock-vault:')).length"), 0);
});

test('the real save dialog answers later, and null when cancelled', async () => {
  await driver.execute(`window.__saved = 'pending';
    window.__SHELL__.invoke('dialog.save', { options: { defaultPath: 'cindrel-export.csv',
      filters: [{ name: 'CSV 文件', extensions: ['csv'] }] } }).then((v) => { window.__saved = v; },
      (e) => { window.__saved = 'error: ' + e; });
    return null;`);
  const dialog = await until('the dialog window', () => {
    const out = execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'cindrel'], { encoding: 'utf8' });
    return out.trim().split('\n').find((id) => id && id !== findWindow());
  });
  // The event loop keeps serving calls while the dialog is open.
  assert.deepEqual(await driver.invoke('vault_exists'), { ok: true });
  assert.equal(await driver.execute('return window.__saved'), 'pending');
  execFileSync('xdotool', ['windowactivate', '--sync', dialog]);
  execFileSync('xdotool', ['key', 'Escape']);
  await until('the answer', async () => (await driver.execute('return window.__saved')) !== 'pending');
  assert.equal(await driver.execute('return window.__saved'), null);
});
