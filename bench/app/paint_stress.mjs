// A painting stress on the real application (test build, Xvfb): many layers of the page repaint at once,
// each frame, with images they share, so that the engine's painting threads all draw at the same time.
// Prints each end of the page process as the shell reports it, and the counts at the end.
//   node --experimental-websocket bench/app/paint_stress.mjs [minutes] [NAME=value ...]
// The NAME=value pairs go into the app's environment (WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 paints with the
// GPU threads whatever GL the display has). Run it on a virtual desktop: scripts/with-desktop --no-bus node ...
import { sleep, webProcesses } from '../../tests/e2e/app/driver.mjs';
import { startInspectedApp, stopApps } from '../../tests/e2e/app/inspector.mjs';

const minutes = Number(process.argv[2] ?? 5);
const env = Object.fromEntries(process.argv.slice(3).map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]));
Object.assign(process.env, env);

const READY = "document.readyState === 'complete' && !!document.querySelector('.lock-page')";

// 96 layers in front of the page, each with text, a gradient and two images drawn from canvases that
// change every frame, and six canvases large enough to be drawn with GL on the page's main thread, one
// drawn into the next; every layer and every canvas changes every frame.
const STRESS = `(() => {
  if (document.getElementById('paint-stress')) return true;
  const root = document.createElement('div');
  root.id = 'paint-stress';
  root.style.cssText = 'position:fixed;inset:0;z-index:9999;pointer-events:none;overflow:hidden';
  const canvases = [0, 1].map(() => { const c = document.createElement('canvas'); c.width = c.height = 64; return c; });
  const big = [0, 1, 2, 3, 4, 5].map((k) => {
    const c = document.createElement('canvas');
    c.width = c.height = 300;
    c.style.cssText = 'position:absolute;width:130px;height:130px;opacity:.85;left:' + (k % 3) * 135 + 'px;top:' + (560 + Math.floor(k / 3) * 135) + 'px';
    root.append(c);
    return c;
  });
  const layers = [];
  for (let i = 0; i < 96; i++) {
    const d = document.createElement('div');
    d.style.cssText = 'position:absolute;width:96px;height:64px;will-change:transform;border-radius:8px;' +
      'font:11px sans-serif;color:#fff;overflow:hidden;box-shadow:0 2px 8px #0008;' +
      'left:' + (i % 6) * 68 + 'px;top:' + Math.floor(i / 6) * 52 + 'px';
    const img = [0, 1].map(() => { const m = document.createElement('img'); m.width = m.height = 32; d.append(m); return m; });
    root.append(d);
    layers.push({ d, img });
  }
  document.body.append(root);
  let n = 0;
  const frame = () => {
    n++;
    const urls = canvases.map((c, k) => {
      const g = c.getContext('2d');
      g.fillStyle = 'hsl(' + ((n * 7 + k * 90) % 360) + ',80%,50%)';
      g.fillRect(0, 0, 64, 64);
      g.fillStyle = '#fff';
      g.fillText(String(n), 8, 32);
      return c.toDataURL();
    });
    big.forEach((c, k) => {
      const g = c.getContext('2d');
      const grad = g.createLinearGradient(0, 0, 300, 300);
      grad.addColorStop(0, 'hsl(' + ((n * 3 + k * 60) % 360) + ',90%,50%)');
      grad.addColorStop(1, 'hsl(' + ((n * 5 + k * 30) % 360) + ',90%,30%)');
      g.fillStyle = grad;
      g.fillRect(0, 0, 300, 300);
      g.drawImage(big[(k + 1) % big.length], 20 + (n % 40), 20, 200, 200);
      g.font = '28px sans-serif';
      g.fillStyle = '#fff';
      g.fillText('frame ' + n, 30, 150);
      for (let j = 0; j < 12; j++) {
        g.beginPath();
        g.arc((n * 7 + j * 23) % 300, (j * 41 + n * 3) % 300, 10 + j, 0, Math.PI * 2);
        g.stroke();
      }
    });
    layers.forEach(({ d, img }, i) => {
      d.style.background = 'linear-gradient(' + ((n * 5 + i * 11) % 360) + 'deg,hsl(' + ((i * 13 + n) % 360) +
        ',70%,40%),hsl(' + ((i * 29 + n * 3) % 360) + ',70%,60%))';
      d.style.transform = 'translate3d(' + ((n + i) % 7) + 'px,' + ((n * 2 + i) % 5) + 'px,0) rotate(' + ((n + i) % 9 - 4) + 'deg)';
      img[0].src = urls[i % 2];
      img[1].src = urls[(i + 1) % 2];
      if (d.childNodes.length > 2) d.lastChild.remove();
      d.append(String(n * 31 + i));
    });
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;
})()`;

const apps = [];
const end = Date.now() + minutes * 60000;
let ends = 0;
let starts = 0;
let firstEndAfter = null;
const began = Date.now();
const at = () => `${((Date.now() - began) / 1000).toFixed(0)} s`;
try {
  while (Date.now() < end) {
    const app = await startInspectedApp(apps, READY);
    starts++;
    // Ends are counted by the page processes that go; the shell's line, where it writes one, says how.
    const live = new Set(webProcesses(app.proc.pid));
    let said = 0;
    while (Date.now() < end && app.proc.exitCode === null && app.proc.signalCode === null) {
      await app.page.evaluate(STRESS, 5000).catch(() => {});
      await sleep(1000);
      const now = new Set(webProcesses(app.proc.pid));
      const gone = [...live].filter((p) => !now.has(p));
      const lines = app.stderr.split('\n').filter((l) => l.includes('the page process ended:'));
      for (const p of gone) {
        ends++;
        firstEndAfter ??= (Date.now() - began) / 1000;
        console.log(`${at()}: page process ${p} ended${lines[said] ? `: ${lines[said]}` : ''}`);
        if (lines[said]) said++;
        live.delete(p);
      }
      for (const p of now) live.add(p);
      if (gone.length) await app.page.waitFor(READY, 15000).catch(() => {});
    }
    if (app.proc.exitCode !== null || app.proc.signalCode !== null) {
      // The third end within a minute ends the app before its last page process is seen going.
      const last = [...live].length;
      ends += last;
      if (last) console.log(`${at()}: the app ended (${app.proc.exitCode ?? app.proc.signalCode}) with its page process`);
    }
    await stopApps(apps.splice(0));
  }
} finally {
  await stopApps(apps);
}
console.log(`paint_stress: ${minutes} min, ${starts} app start(s), ${ends} end(s) of the page process` +
  (firstEndAfter === null ? '' : `, the first after ${firstEndAfter.toFixed(0)} s`));
