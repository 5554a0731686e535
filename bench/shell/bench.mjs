// Shell benchmarks on the real application (test build, Xvfb): time from process start to the page's
// first contentful paint beside the same time for a bare web view (the floor), and the round trip of a
// no-op command through the bridge.
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { Driver, appBinary, childPid, tempDataHome } from '../../tests/e2e/app/driver.mjs';

const BARE_BINARY = process.env.BARE_WEBVIEW_BINARY;
if (!BARE_BINARY) throw new Error('BARE_WEBVIEW_BINARY names the floor program (bench/shell/bare_webview)');

const LAUNCHES = Number(process.env.BENCH_LAUNCHES ?? 5);
const HZ = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The app's start time from /proc, on the wall clock the page also uses.
function childStartEpochMs(driverPid) {
  const stat = readFileSync(`/proc/${childPid(driverPid)}/stat`, 'utf8');
  const startTicks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - (uptime - startTicks / HZ) * 1000;
}

async function firstPaint(binary) {
  const driver = await Driver.start({ XDG_DATA_HOME: tempDataHome() });
  try {
    await driver.newSession([], binary);
    const start = childStartEpochMs(driver.proc.pid);
    const paint = await driver.waitFor(`
      const p = performance.getEntriesByName('first-contentful-paint')[0];
      return p ? performance.timeOrigin + p.startTime : null;`);
    return paint - start;
  } finally {
    await driver.stop();
  }
}

async function roundTrip() {
  const driver = await Driver.start({ XDG_DATA_HOME: tempDataHome() });
  try {
    await driver.newSession();
    await driver.waitFor("return document.readyState === 'complete'");
    // The page's clock ticks in whole milliseconds, so each of the 1,000 samples is the mean of 10
    // back-to-back calls of lock_vault (the vault is locked: the command only empties an empty slot).
    const r = await driver.run(`
      for (let i = 0; i < 200; i++) await window.__SHELL__.invoke('lock_vault');
      const samples = [];
      for (let i = 0; i < 1000; i++) {
        const s = performance.now();
        for (let j = 0; j < 10; j++) await window.__SHELL__.invoke('lock_vault');
        samples.push((performance.now() - s) / 10);
      }
      return samples;`);
    if (!r.ok) throw new Error(JSON.stringify(r));
    return r.ok;
  } finally {
    await driver.stop();
  }
}

// Launches alternate between the floor and the application, so both see the same load on the machine.
const paints = [];
const floors = [];
for (let i = 0; i < LAUNCHES; i++) {
  floors.push(await firstPaint(BARE_BINARY));
  paints.push(await firstPaint(appBinary));
}
const samples = await roundTrip();
console.log(`shell/startup_to_first_paint   median ${median(paints).toFixed(0)} ms, floor (bare web view) ` +
  `${median(floors).toFixed(0)} ms, ratio ${(median(paints) / median(floors)).toFixed(2)}x over ${LAUNCHES} ` +
  `launches each (app min ${Math.min(...paints).toFixed(0)}, max ${Math.max(...paints).toFixed(0)}; ` +
  `floor min ${Math.min(...floors).toFixed(0)}, max ${Math.max(...floors).toFixed(0)})`);
console.log(`shell/bridge_noop_round_trip   median ${(median(samples) * 1000).toFixed(0)} us over 1000 samples ` +
  `of 10 calls (mean ${(samples.reduce((a, b) => a + b, 0) / samples.length * 1000).toFixed(0)} us)`);
