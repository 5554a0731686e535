// The page of an app started with WEBKIT_INSPECTOR_HTTP_SERVER, reached through WebKit's remote inspector.
// Unlike a WebDriver session, which ends with the page process, the inspector's listing keeps the web view,
// and a new connection reaches the view's next page process. Needs the WebSocket global
// (node --experimental-websocket).
import { appBinary, endGroup, freePort, sleep, spawnInGroup, tempDataHome } from './driver.mjs';

// Starts the app itself rather than through WebDriver, whose session ends with the page process, with a
// data folder of its own and its standard error kept; resolves once `ready` holds in its page. The app
// goes into `apps`, for stopApps.
export async function startInspectedApp(apps, ready) {
  const port = await freePort();
  const proc = spawnInGroup(appBinary, [], {
    env: { ...process.env, XDG_DATA_HOME: tempDataHome(), WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const app = { proc, stderr: '', exited: proc.exited };
  proc.stderr.on('data', (d) => { app.stderr += d; });
  apps.push(app);
  app.page = await PageInspector.connect(port);
  await app.page.waitFor(ready, 20000);
  return app;
}

// Ends every app and everything it started, and waits for each.
export async function stopApps(apps) {
  for (const app of apps) {
    app.page?.close();
    await endGroup(app.proc);
  }
}

export class PageInspector {
  static async connect(port, timeoutMs = 15000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      try {
        const html = await (await fetch(`http://127.0.0.1:${port}/`)).text();
        const socket = /socket\/[^']+\/WebPage/.exec(html);
        if (socket) return await new PageInspector().open(`ws://127.0.0.1:${port}/${socket[0]}`);
      } catch {
        // not listening yet
      }
      if (Date.now() > end) throw new Error('no inspectable page');
      await sleep(200);
    }
  }

  constructor() {
    this.target = null; // the page target of the current page process
    this.pending = new Map();
    this.next = 0;
  }

  async open(url) {
    this.url = url;
    this.target = null;
    this.ws = new WebSocket(url);
    this.ws.onmessage = (e) => {
      const msg = JSON.parse(e.data);
      if (msg.method === 'Target.targetCreated') this.target = msg.params.targetInfo.targetId;
      if (msg.method === 'Target.targetDestroyed' && msg.params.targetId === this.target) this.target = null;
      if (msg.method === 'Target.dispatchMessageFromTarget') {
        const inner = JSON.parse(msg.params.message);
        this.pending.get(inner.id)?.(inner);
      }
    };
    await new Promise((resolve, reject) => {
      this.ws.onopen = resolve;
      this.ws.onerror = reject;
    });
    return this;
  }

  close() {
    this.ws?.close();
  }

  // A connection stays with the page process it met: after that one ends, nothing answers on it.
  reopen() {
    this.close();
    return this.open(this.url);
  }

  // The value of expression in the page; throws when the page has none to give (no page process, a throw).
  async evaluate(expression, timeoutMs = 5000) {
    const end = Date.now() + timeoutMs;
    // A connection made while the view changes page process may never hear of a page: connect again.
    for (let reopened = false; !this.target; ) {
      if (Date.now() > end) throw new Error('no page target');
      if (!reopened && Date.now() > end - timeoutMs / 2) {
        reopened = true;
        await this.reopen().catch(() => {});
      }
      await sleep(50);
    }
    const id = ++this.next;
    const message = JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } });
    const answer = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no answer to ${expression}`)), Math.max(1, end - Date.now()));
      this.pending.set(id, (a) => {
        clearTimeout(timer);
        resolve(a);
      });
      this.ws.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId: this.target, message } }));
    }).finally(() => this.pending.delete(id));
    if (answer.error || answer.result.wasThrown) throw new Error(`${expression}: ${JSON.stringify(answer)}`);
    return answer.result.result.value;
  }

  // Polls expression until it is truthy; while the page does not answer, connects again.
  async waitFor(expression, timeoutMs = 10000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.evaluate(expression, 2000).catch(async () => {
        await this.reopen().catch(() => {});
        return undefined;
      });
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for: ${expression}`);
      await sleep(100);
    }
  }

  // One call through the page's bridge, as {ok} or {err} (the inspector does not wait for promises).
  async invoke(cmd, args = {}) {
    const slot = `__inspected${++this.next}`;
    await this.evaluate(`window.__SHELL__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}).then(
      (ok) => { window.${slot} = { ok }; }, (err) => { window.${slot} = { err }; }), null`);
    return this.waitFor(`window.${slot}`);
  }
}
