// Memory over a long session in the real application: a 5,000-entry vault is unlocked, its health tab
// opened and the vault locked again, 30 times. Prints the proportional set size (PSS) of the app and of
// each of its web processes after the first, the tenth and the last cycle. The web process grows by
// itself over the first cycles and keeps creeping even on an idle lock screen (the engine's heap and
// caches, whatever the vault's size), so the floor is the same number of unlock / lock cycles without the
// health tab, in a fresh app in the same run; a leak is growth beyond that floor's.
import { readFileSync, rmSync } from 'node:fs';
import { Driver, childPid, sleep, tempDataHome } from '../../tests/e2e/app/driver.mjs';
import { PageUser } from '../../tests/e2e/app/ui.mjs';
import { seedVault } from './seed.mjs';
import { processes } from './procs.mjs';

const ENTRIES = Number(process.env.MEMORY_ENTRIES ?? 5000);
const CYCLES = Number(process.env.MEMORY_CYCLES ?? 30);
const MIDDLE = Math.min(10, CYCLES);
const LIMIT = 1.1; // growth beyond the floor's by more than this is a leak
const MASTER = 'bench master 1';
const TOOL = process.env.CINDREL_VAULT_TOOL;
if (!TOOL) throw new Error('CINDREL_VAULT_TOOL must name the vault_tool program (run through build/bench/app/bench_app_memory)');

const button = (cls, label) => `//button[contains(concat(' ', @class, ' '), ' ${cls} ') and normalize-space()='${label}']`;

// PSS in kB. The app makes itself non-dumpable, so reading its smaps takes root or CAP_SYS_PTRACE.
function pss(pid) {
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  } catch (err) {
    throw new Error(`cannot read /proc/${pid}/smaps_rollup (${err.code ?? err.message}): ` +
      'run the benchmark as root or with CAP_SYS_PTRACE');
  }
  const m = /^Pss:\s+(\d+) kB/m.exec(text);
  if (!m) throw new Error(`/proc/${pid}/smaps_rollup holds no Pss line: run as root or with CAP_SYS_PTRACE`);
  return Number(m[1]);
}

const total = (procs) => procs.reduce((sum, p) => sum + pss(p.pid), 0);

// One sample per process once memory has settled: the engine frees what a lock let go of lazily (garbage
// collection, its allocator's scavenger), over seconds. Settled: four reads a second apart within 2%.
async function measure(appPid) {
  const procs = processes(appPid);
  const totals = [];
  for (let i = 0; i < 20; i++) {
    totals.push(total(procs));
    const last = totals.slice(-4);
    if (last.length === 4 && Math.max(...last) / Math.min(...last) < 1.02) break;
    await sleep(1000);
  }
  const sample = {};
  for (const p of procs) sample[sample[p.name] === undefined ? p.name : `${p.name}#${p.pid}`] = pss(p.pid);
  sample.total = Object.values(sample).reduce((a, b) => a + b, 0);
  return sample;
}

// The driver now and then fails a script while the page is busy drawing; such a read is retried.
async function waitUntil(what, test, timeoutMs) {
  const end = Date.now() + timeoutMs;
  while (!(await test().catch(() => false))) {
    if (Date.now() > end) throw new Error(`${what}: not reached within ${timeoutMs} ms`);
    await sleep(100);
  }
}

const waitScreen = (ui, name, timeoutMs) =>
  waitUntil(`screen ${name}`, async () => (await ui.screen()) === name, timeoutMs);
const waitPage = (driver, expression, timeoutMs) =>
  waitUntil(expression, () => driver.execute(`return ${expression};`), timeoutMs);

async function session(home, withHealth) {
  const driver = await Driver.start({ XDG_DATA_HOME: home });
  try {
    await driver.newSession();
    const ui = new PageUser(driver);
    await ui.waitFind('.lock-page input[placeholder="输入主密码"]', 30000);
    const appPid = childPid(driver.proc.pid);
    const samples = {};
    for (let cycle = 1; cycle <= CYCLES; cycle++) {
      await ui.type('.lock-page input[placeholder="输入主密码"]', MASTER, { enter: true });
      await waitScreen(ui, 'vault', 120000);
      if (withHealth) {
        await ui.click(button('ntab', '健康检测'));
        // The tab's lists, drawn and painted; slow to draw at this size, so the wait is generous.
        await waitPage(driver, "!!document.querySelector('.health-tab.active .h-item')", 180000);
        const painted = await driver.run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;');
        if (!painted.ok) throw new Error(`health tab never painted: ${JSON.stringify(painted)}`);
      }
      await ui.click('.lock-pill');
      await waitScreen(ui, 'lock', 60000);
      if (cycle === 1 || cycle === MIDDLE || cycle === CYCLES) samples[cycle] = await measure(appPid);
    }
    return samples;
  } finally {
    await driver.stop();
  }
}

const mb = (kb) => `${(kb / 1024).toFixed(1).padStart(6)} MB`;

function report(label, samples) {
  const first = samples[1];
  const middle = samples[MIDDLE];
  const last = samples[CYCLES];
  for (const name of Object.keys(last)) {
    console.log(`app_memory/${label.padEnd(9)} ${name.padEnd(20)} after cycle ${CYCLES} ${mb(last[name])}` +
      `  floor after cycle 1 ${mb(first[name])}  ratio ${(last[name] / first[name]).toFixed(3)}` +
      `  (after cycle ${MIDDLE} ${mb(middle[name])}, ${MIDDLE} to ${CYCLES} ratio ${(last[name] / middle[name]).toFixed(3)})`);
  }
  return { whole: last.total / first.total, late: last.total / middle.total };
}

const home = tempDataHome();
const t0 = Date.now();
let lockOnly;
let health;
try {
  seedVault(TOOL, home, ENTRIES, MASTER, { health: true });
  lockOnly = await session(home, false);
  health = await session(home, true);
} finally {
  rmSync(home, { recursive: true, force: true });
}
const h = report('health', health);
const f = report('lock-only', lockOnly);
console.log(`app_memory/total growth  ${ENTRIES} entries, cycle 1 to ${CYCLES}: unlock+health+lock ${h.whole.toFixed(3)}` +
  `  floor unlock+lock ${f.whole.toFixed(3)}  ratio ${(h.whole / f.whole).toFixed(3)}` +
  `  (cycle ${MIDDLE} to ${CYCLES}: ${h.late.toFixed(3)} against ${f.late.toFixed(3)}; ${((Date.now() - t0) / 1000).toFixed(0)} s)`);
console.log(h.whole / f.whole > LIMIT
  ? `app_memory: LEAK: the health tab's session grew more than ${LIMIT}x the growth of the same session without it`
  : `app_memory: no leak: the health tab's session grew within ${LIMIT}x the growth of the same session without it`);
