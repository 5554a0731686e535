// Shared set-up for browser tests: the built page served from ui/dist on loopback, and Debian's chromium
// driven by playwright-core from the page's own node_modules.
import { before, after } from 'node:test';
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { mkdirSync, readdirSync, statSync, existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
export const distDir = path.join(repoRoot, 'ui/dist');
export const artifactDir = path.join(repoRoot, 'build/artifacts');
const require = createRequire(path.join(repoRoot, 'ui/package.json'));
export const { chromium } = require('playwright-core');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

const uiDir = path.join(repoRoot, 'ui');

function newestMtime(p) {
  const st = statSync(p);
  if (!st.isDirectory()) return st.mtimeMs;
  let newest = st.mtimeMs;
  for (const name of readdirSync(p)) newest = Math.max(newest, newestMtime(path.join(p, name)));
  return newest;
}

/** Builds the page when ui/dist is missing or older than its sources, so tests never run a stale page. */
export function ensureBuilt() {
  const built = path.join(distDir, 'index.html');
  const sources = ['src', 'index.html', 'vite.config.js', 'package.json'].map((p) => path.join(uiDir, p));
  const newestSource = Math.max(...sources.filter(existsSync).map(newestMtime));
  if (existsSync(built) && statSync(built).mtimeMs >= newestSource) return;
  execFileSync('npx', ['vite', 'build', '--logLevel', 'error'], { cwd: uiDir, stdio: 'inherit' });
}

export async function serveDist() {
  ensureBuilt();
  const server = createServer(async (req, res) => {
    let p = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (p === '/') p = '/index.html';
    const file = path.join(distDir, path.normalize(p));
    try {
      if (!file.startsWith(distDir)) throw new Error('outside');
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}

export function artifactPath(name) {
  mkdirSync(artifactDir, { recursive: true });
  return path.join(artifactDir, name);
}

// ---- page helpers shared by the page's browser tests ----

export const SMALL = { width: 410, height: 860 };
export const MEDIUM = { width: 1080, height: 860 };
export const CLOCK_START = new Date('2024-05-01T08:00:00Z');

/**
 * A fresh browser context (empty storage) with the page loaded and its clock installed and paused,
 * so timers only move when the test moves them. `storage` is written before the page's first script.
 */
export async function openPage(browser, url, { viewport = SMALL, storage, initScript, clock = true } = {}) {
  const context = await browser.newContext({ viewport });
  if (storage) {
    // Only into an empty storage, so a reload keeps what the page wrote since.
    await context.addInitScript((entries) => {
      if (localStorage.length === 0) for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, storage);
  }
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  if (clock) await page.clock.install({ time: CLOCK_START });
  await page.goto(url);
  // Far enough ahead that a slow load never makes it lie in the past; nothing is pending yet.
  if (clock) await page.clock.pauseAt(CLOCK_START.getTime() + 3600000);
  await page.waitForSelector('#root .app');
  return { context, page, errors };
}

/**
 * A stand-in for the shell's bridge, injected before the page loads: it records every call in
 * window.__shellCalls (as "start" and "end" events), answers the few commands the frame needs, and lets
 * a test make one command fail through window.__failNext.
 */
export function fakeShellScript({ exists = true, password = 'correct horse', entries = [], delayMs = 5 } = {}) {
  return `(() => {
    const calls = [];
    window.__shellCalls = calls;
    window.__failNext = {};
    const answers = {
      vault_exists: () => ${JSON.stringify(exists)},
      unlock_vault: (a) => { if (a.password !== ${JSON.stringify(password)}) throw '解密失败：密码错误'; return ${JSON.stringify(entries)}; },
      lock_vault: () => null,
    };
    // With the page clock paused, a timer would never fire: no delay means none at all.
    const wait = (ms) => (ms > 0 ? new Promise((r) => setTimeout(r, ms)) : Promise.resolve());
    window.__SHELL__ = Object.freeze({
      async invoke(cmd, args) {
        calls.push({ at: 'start', cmd, args });
        if (cmd.startsWith('window.') || cmd.startsWith('clipboard.')) await wait(${delayMs});
        calls.push({ at: 'end', cmd, args });
        if (window.__failNext[cmd]) { const m = window.__failNext[cmd]; delete window.__failNext[cmd]; throw m; }
        if (cmd in answers) return answers[cmd](args);
        if (cmd.includes('.')) return null;
        throw 'command ' + cmd + ' not found';
      },
      metadata: { currentWindow: { label: 'main' } },
    });
  })();`;
}

/** The calls the fake bridge finished, as "cmd" or "cmd args-json", in order. */
export async function shellCalls(page, filter = () => true) {
  const calls = await page.evaluate(() => window.__shellCalls);
  return calls.filter((c) => c.at === 'end' && filter(c.cmd));
}

/** A preview vault with the given master password, as the preview stores it. */
export async function previewVault(password, entries = []) {
  const { makeVerifier } = await import(path.join(repoRoot, 'ui/src/preview.js'));
  return {
    'mock-vault:password': await makeVerifier(password),
    'mock-vault:entries': JSON.stringify(entries),
    'mock-vault:next-id': String(entries.length + 1),
  };
}

// One page server and one browser for all tests of a file; the hooks close both afterwards.
export function useBrowser() {
  const env = { server: null, browser: null };
  before(async () => {
    env.server = await serveDist();
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}
