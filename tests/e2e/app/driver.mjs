// A small WebDriver client for the real application: WebKitWebDriver launches the automation-enabled test
// build of the app, and the tests talk to it over the WebDriver HTTP protocol on loopback.
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:net';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
export const appBinary = process.env.CINDREL_TEST_BINARY ?? path.join(repoRoot, 'build/src/app/cindrel-test');
export const artifactDir = path.join(repoRoot, 'build/artifacts');

export function artifactPath(name) {
  mkdirSync(artifactDir, { recursive: true });
  return path.join(artifactDir, name);
}

export function tempDataHome() {
  return mkdtempSync(path.join(tmpdir(), 'cindrel-app-'));
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every process group started here, each led by the program a test started and holding everything that
// program starts in turn (the app, its page and network processes). Whatever ends this process, they end
// with it: an app left running would hold the test's output open, and the run would wait on it.
const groups = new Set();
const killGroupsNow = () => {
  for (const g of groups) {
    try {
      process.kill(-g, 'SIGKILL');
    } catch {
      // gone already
    }
  }
  groups.clear();
};
process.on('exit', killGroupsNow);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    killGroupsNow();
    process.kill(process.pid, signal);
  });
}

/** Starts a program in a process group of its own, which endGroup ends whole. */
export function spawnInGroup(command, args, options) {
  const proc = spawn(command, args, { ...options, detached: true });
  groups.add(proc.pid);
  proc.exited = new Promise((r) => proc.once('exit', (code, signal) => r({ code, signal })));
  return proc;
}

const groupLives = (pgid) => {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
};

/** Ends the group that proc leads: asks every member to end, then kills what is left after graceMs. */
export async function endGroup(proc, graceMs = 3000) {
  const pgid = proc.pid;
  const signalAll = (signal) => {
    try {
      process.kill(-pgid, signal);
    } catch {
      // gone already
    }
  };
  signalAll('SIGTERM');
  for (const end = Date.now() + graceMs; groupLives(pgid) && Date.now() < end; ) await sleep(50);
  signalAll('SIGKILL');
  groups.delete(pgid);
  // A member that ended may wait a moment to be reaped; its output is closed already.
  for (const end = Date.now() + 2000; groupLives(pgid) && Date.now() < end; ) await sleep(20);
  await proc.exited;
}

// What the shell writes when the page process ends.
const PAGE_END = /^cindrel: the page process ended: .*$/m;

/** A request that failed because the page process ended: WebKitWebDriver drops its session then. */
export class PageProcessEnded extends Error {}

// Failures that a test meets on its way and retries; no reason to look for a page process end.
const ROUTINE = new Set(['no such element', 'element click intercepted', 'stale element reference',
  'element not interactable']);

// The application process: the driver's one child.
export function childPid(parentPid) {
  const kids = readdirSync(`/proc/${parentPid}/task`)
    .flatMap((t) => readFileSync(`/proc/${parentPid}/task/${t}/children`, 'utf8').trim().split(/\s+/))
    .filter(Boolean);
  if (kids.length !== 1) throw new Error(`expected one child of the driver, found ${kids.length}`);
  return Number(kids[0]);
}

// A file under /proc, or '' when its thread or process ended while this read.
export function readProc(file) {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return '';
  }
}

// The processes pid started that still run (threads and processes come and go while this reads).
export function childPids(pid) {
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return []; // ended
  }
  return tasks.flatMap((t) => readProc(`/proc/${pid}/task/${t}/children`).trim().split(/\s+/)).filter(Boolean).map(Number);
}

// The web view's page processes among the descendants of pid (the name is cut to 15 characters).
export function webProcesses(pid) {
  const out = [];
  const walk = (p) => {
    for (const kid of childPids(p)) {
      if (readProc(`/proc/${kid}/comm`).trim() === 'WebKitWebProces') out.push(kid);
      walk(kid);
    }
  };
  walk(pid);
  return out;
}

export function isRunning(pid) {
  try {
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].startsWith('Z');
  } catch {
    return false;
  }
}

export class Driver {
  static async start(env = {}) {
    const port = await freePort();
    // The driver starts the app, which starts the page: all in the driver's group, and all with its
    // standard error, which is read here for the shell's report of a page process end.
    const proc = spawnInGroup('/usr/bin/WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    const d = new Driver(proc, `http://127.0.0.1:${port}`);
    proc.stderr.on('data', (chunk) => {
      process.stderr.write(chunk);
      d.stderr += chunk;
      d.pageEnded ??= PAGE_END.exec(d.stderr)?.[0] ?? null;
    });
    for (let i = 0; i < 100; i++) {
      try {
        await fetch(`${d.base}/status`);
        return d;
      } catch {
        await sleep(50);
      }
    }
    await endGroup(proc);
    throw new Error('WebKitWebDriver did not start');
  }

  constructor(proc, base) {
    this.proc = proc;
    this.base = base;
    this.session = null;
    this.stderr = '';
    this.pageEnded = null; // the shell's line, once the page process has ended
  }

  async request(method, route, body) {
    try {
      return await this.send(method, route, body);
    } catch (err) {
      throw await this.explain(err);
    }
  }

  // A failure after the page process ended says so: its own text (a dropped session, a script result
  // that never came) would not. The shell's line may come a moment after the failure.
  async explain(err) {
    if (!this.pageEnded && !ROUTINE.has(err.value?.error)) {
      for (const end = Date.now() + 1500; !this.pageEnded && Date.now() < end; ) await sleep(50);
    }
    if (!this.pageEnded) return err;
    const ended = new PageProcessEnded(`the page process ended (${this.pageEnded}); then ${err.message}`);
    ended.value = err.value;
    return ended;
  }

  async send(method, route, body) {
    const res = await fetch(`${this.base}${route}`, {
      // A request the driver never answers fails the test instead of hanging the whole run.
      signal: AbortSignal.timeout(60000),
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) {
      const err = new Error(`${method} ${route}: ${json.value?.error}: ${json.value?.message}`);
      err.value = json.value;
      throw err;
    }
    return json.value;
  }

  async newSession(args = [], binary = appBinary) {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    this.session = value.sessionId;
    return value;
  }

  s(route) {
    return `/session/${this.session}${route}`;
  }

  execute(script, args = []) {
    return this.request('POST', this.s('/execute/sync'), { script, args });
  }

  // Runs an async function body in the page; its result (or thrown value) comes back as {ok} / {err}.
  async run(body, args = []) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((ok) => done({ ok }), (err) => done({ err: typeof err === 'string' ? err : { notString: String(err) } }));`;
    return this.request('POST', this.s('/execute/async'), { script, args });
  }

  // One call through the real bridge.
  invoke(cmd, args) {
    return this.run('return window.__SHELL__.invoke(args[0], args[1]);', [cmd, args]);
  }

  url() {
    return this.request('GET', this.s('/url'));
  }

  navigate(url) {
    return this.request('POST', this.s('/url'), { url });
  }

  async waitFor(body, timeoutMs = 10000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      if (this.pageEnded) throw new PageProcessEnded(`the page process ended (${this.pageEnded})`);
      const r = await this.execute(body);
      if (r) return r;
      if (Date.now() > end) throw new Error(`timed out waiting for: ${body}`);
      await sleep(100);
    }
  }

  async deleteSession() {
    if (!this.session) return;
    try {
      await this.request('DELETE', this.s(''));
    } finally {
      this.session = null;
    }
  }

  // Ends the driver, the app and everything the app started, whatever state they are in.
  async stop() {
    if (!this.pageEnded) await this.deleteSession().catch(() => {});
    this.session = null;
    await endGroup(this.proc);
  }
}

// X11 facts about the visible window titled exactly "Cindrel".
export function findWindow() {
  const out = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^Cindrel$'], {
    encoding: 'utf8',
    timeout: 10000,
  });
  return out.trim().split('\n')[0];
}

export function windowGeometry(id) {
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

export function xprop(id, prop) {
  return execFileSync('xprop', ['-id', id, prop], { encoding: 'utf8' }).trim();
}

export function screenSize() {
  const info = execFileSync('xwininfo', ['-root'], { encoding: 'utf8' });
  return {
    width: Number(/Width:\s+(\d+)/.exec(info)[1]),
    height: Number(/Height:\s+(\d+)/.exec(info)[1]),
  };
}

export { sleep };
