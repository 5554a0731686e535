// The window at rest: CPU of the app and all its processes (web, network) over an interval in which
// nothing is touched, as % of one core, on each screen a user leaves open: the set-up and unlock screens,
// the vault view of 50 entries, its health tab, the detail card and the backup modal; then the same with
// every animation paused. The floor is the bare web view of bench/shell showing one blinking 6 px dot,
// measured in the same run, and beside it the same view with the dot gliding without end: the least the
// engine spends on any animation that never stands still. Also the frame figures: the interval between
// frames at rest (floor: the bare view's), and keystroke and row press to the next frame (floor: the same
// with every animation paused). At rest the compositor draws as many frames as it can, so CPU % hides what
// a frame costs: the cost of one frame of each screen is printed too (floor: one frame of the bare view),
// with and without the two blurs that weigh most. IDLE_SECONDS shortens the intervals for a quick run.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { Driver, childPid, sleep, tempDataHome } from '../../tests/e2e/app/driver.mjs';
import { PageUser, tab, tool } from '../../tests/e2e/app/ui.mjs';
import { pauseAll, resumeAll } from '../../tests/e2e/app/look.mjs';
import { seedVault } from './seed.mjs';
import { cpuTicks, processes } from './procs.mjs';
import { frameInterval, keystrokes, median, rowPresses } from './frames.mjs';

const SECONDS = Number(process.env.IDLE_SECONDS ?? 20);
const FORCED_SECONDS = SECONDS / 3;
// Slow enough that the dearest frame on one rasterizer thread ends before the next flip.
const FORCED_FPS = 2;
const SETTLE_MS = 3000; // start-up work, the success screen's hand-over and one-shot animations are over
const FRAME_MS = 3000;
const ENTRIES = 50;
const ROW_PRESSES = 6;
const MASTER = 'bench master 1';
const TOOL = process.env.CINDREL_VAULT_TOOL;
const BARE = process.env.BARE_WEBVIEW_BINARY;
if (!TOOL || !BARE) throw new Error('CINDREL_VAULT_TOOL and BARE_WEBVIEW_BINARY must name vault_tool and bare_webview');
const HZ = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

/** % of one core used by the app and every process below it over SECONDS. */
async function cpu(appPid, seconds = SECONDS) {
  const procs = processes(appPid, { others: true });
  const before = cpuTicks(procs);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const after = cpuTicks(procs);
  const wall = (performance.now() - t0) / 1000;
  let ticks = 0;
  for (const [pid, t] of after) if (before.has(pid)) ticks += t - before.get(pid);
  return (ticks / HZ / wall) * 100;
}

async function launch(binary, args, env) {
  const driver = await Driver.start(env);
  await driver.newSession(args, binary);
  await driver.waitFor("return document.readyState === 'complete'", 30000);
  return { driver, pid: childPid(driver.proc.pid) };
}

const screens = [];

// Where a frame's cost goes. With every animation paused, one small element's opacity flips between 1 and
// .999 (the same pixels) FORCED_FPS times a second, so each flip is one more composite of the whole screen:
// the CPU above the paused figure, per flip, is what one frame of that screen costs. Then the same with a
// style that takes out one suspect: these variants change the look and exist only to weigh it.
const SUSPECTS = {
  '': '',
  _without_aurora_blur: '.aurora-blob { filter: none !important; }',
  _without_backdrop_blur: '* { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; }',
  _without_either: '.aurora-blob { filter: none !important; } ' +
    '* { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; }',
};

async function frameCost(driver, pid, selector, css) {
  const r = await driver.run(`
    let s = document.getElementById('bench-suspect');
    if (!s) { s = document.createElement('style'); s.id = 'bench-suspect'; document.head.append(s); }
    s.textContent = args[1];
    const el = document.querySelector(args[0]);
    let flipped = false;
    clearInterval(window.__flip);
    window.__flip = setInterval(() => { flipped = !flipped; el.style.opacity = flipped ? '.999' : ''; }, args[2]);
    return true;`, [selector, css, 1000 / FORCED_FPS]);
  if (!r.ok) throw new Error(`forcing frames failed: ${JSON.stringify(r.err)}`);
  await sleep(1000);
  const forced = await cpu(pid, FORCED_SECONDS);
  await driver.run('clearInterval(window.__flip); return true;');
  await sleep(1000);
  const still = await cpu(pid, FORCED_SECONDS / 2);
  // % of one core is 10 ms of CPU a second
  return (Math.max(0, forced - still) * 10) / FORCED_FPS;
}

async function frameCosts(driver, pid) {
  await pauseAll(driver);
  const costs = {};
  for (const [suffix, css] of Object.entries(SUSPECTS)) costs[suffix] = await frameCost(driver, pid, '.window-brand-mark', css);
  const r = await driver.run(`document.getElementById('bench-suspect').remove(); return true;`);
  if (!r.ok) throw new Error(`restoring the page failed: ${JSON.stringify(r.err)}`);
  await resumeAll(driver);
  await sleep(1000);
  return costs;
}

/** One screen at rest: running, then with every animation paused. */
async function atRest(name, driver, pid) {
  await sleep(SETTLE_MS);
  const running = await cpu(pid);
  const interval = await frameInterval(driver, FRAME_MS);
  await pauseAll(driver);
  await sleep(1000);
  const paused = await cpu(pid);
  await resumeAll(driver);
  const costs = await frameCosts(driver, pid);
  screens.push({ name, running, paused, interval, costs });
}

// The floor first, while nothing else of this run is up.
async function bare(mode) {
  const { driver, pid } = await launch(BARE, [mode], { XDG_DATA_HOME: tempDataHome() });
  try {
    await sleep(SETTLE_MS);
    const figures = { cpu: await cpu(pid), interval: await frameInterval(driver, FRAME_MS) };
    if (mode === '--blink') {
      await pauseAll(driver);
      figures.frame = await frameCost(driver, pid, '.dot', '');
    }
    return figures;
  } finally {
    await driver.stop();
  }
}
const floor = await bare('--blink');
// What the engine costs for any animation that never stands still: a 6 px dot gliding without end.
const gliding = await bare('--move');

{
  const { driver, pid } = await launch(undefined, [], { XDG_DATA_HOME: tempDataHome() });
  try {
    await new PageUser(driver).waitFind('.lock-page input[placeholder="设置主密码"]', 30000);
    await atRest('setup', driver, pid);
  } finally {
    await driver.stop();
  }
}

let frames;
{
  const home = tempDataHome();
  seedVault(TOOL, home, ENTRIES, MASTER);
  const { driver, pid } = await launch(undefined, [], { XDG_DATA_HOME: home });
  try {
    const ui = new PageUser(driver);
    await ui.waitFind('.lock-page input[placeholder="输入主密码"]', 30000);
    await atRest('unlock', driver, pid);

    await ui.unlockWith(MASTER);
    await ui.waitScreen('vault', 30000);
    await ui.waitText('.pool-head', `密码库 ${ENTRIES} 条`);
    await atRest('vault', driver, pid);

    const timed = async () => ({ keys: await keystrokes(driver, ui), rows: await rowPresses(driver, ui, ROW_PRESSES) });
    const running = await timed();
    await pauseAll(driver);
    const paused = await timed();
    await resumeAll(driver);
    frames = { running, paused };

    await ui.click(tab('健康检测'));
    await driver.waitFor("return !!document.querySelector('.health-tab.active .h-card')");
    await atRest('health', driver, pid);

    await ui.click(tab('密码库'));
    await ui.click('.pool-grid .pc');
    await ui.waitFind('.sc');
    await atRest('card', driver, pid);

    await driver.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return null;");
    await driver.waitFor("return !document.querySelector('.card-backdrop')");
    await ui.click(tool('备份'));
    await ui.waitFind('.security-modal .backup-path-val');
    await atRest('backup_modal', driver, pid);
  } finally {
    await driver.stop();
  }
}

const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
console.log(`app/idle: CPU of the app and its processes over ${SECONDS} s at rest, % of one core; ` +
  `floor: bare web view with one blinking dot (load average ${load})`);
const line = (name, x, f, unit) =>
  console.log(`${name}: ${x.toFixed(1)} ${unit} (floor ${f.toFixed(1)} ${unit}, ratio ${(x / f).toFixed(1)}×)`);
line('app/idle bare_gliding_dot', gliding.cpu, floor.cpu, '%');
for (const s of screens) line(`app/idle ${s.name}`, s.running, floor.cpu, '%');
for (const s of screens) line(`app/idle ${s.name}_paused`, s.paused, floor.cpu, '%');
for (const s of screens) line(`app/idle frame_interval_${s.name}`, s.interval, floor.interval, 'ms');
for (const s of screens) {
  for (const [suffix, ms] of Object.entries(s.costs)) line(`app/idle frame_cost_${s.name}${suffix}`, ms, floor.frame, 'ms');
}
// Against the same input with every animation paused.
const med = (xs, pick) => median(xs.map(pick));
line('app/idle keystroke_to_next_frame', med(frames.running.keys, (x) => x.frame),
  med(frames.paused.keys, (x) => x.frame), 'ms');
line('app/idle row_press_to_next_frame', med(frames.running.rows, (x) => x.frame),
  med(frames.paused.rows, (x) => x.frame), 'ms');
