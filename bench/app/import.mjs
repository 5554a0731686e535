// Importing a 1,000-row CSV in the real application, end to end: the page reads the file, plans the
// import and sends one add_entry per row, each a full rewrite of the vault file. Its floor, in the same
// run: the same add_entry calls (the very entries the page builds) made straight through the command
// handler by a small native program, each a durable save as well.
// Then the same import while another program holds the vault lock for good: every row is refused, and the
// whole import should cost about one lock wait (5 s), its floor, not one a row; after the holder lets go,
// the next save goes through at once.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Driver, endGroup, spawnInGroup, tempDataHome } from '../../tests/e2e/app/driver.mjs';
import { PageUser } from '../../tests/e2e/app/ui.mjs';
import { buildImportEntry, planCsvImport } from '../../ui/src/lib/csv.js';

const ROWS = Number(process.env.IMPORT_ROWS ?? 1000);
const ROUNDS = Number(process.env.IMPORT_ROUNDS ?? 3);
const HELD_ROWS = Number(process.env.IMPORT_HELD_LOCK_ROWS ?? ROWS);
const LOCK_WAIT_MS = 5000;
const MASTER = 'bench master 1';
const TOOL = process.env.CINDREL_VAULT_TOOL;
if (!TOOL) throw new Error('CINDREL_VAULT_TOOL must name the vault_tool program');

function csvText(round) {
  const lines = ['site,user,pass,group,note,rarity'];
  for (let i = 0; i < ROWS; i++) {
    lines.push(`site${round}-${i}.example.com,user${i}@mail.test,Pw-${i}-x7!Qz${round}k,组${i % 7},note ${i},${'SAB'[i % 3]}`);
  }
  return lines.join('\n');
}

// The handler-only loop over the rows the page would send for this file into an empty vault.
function floorMs(round) {
  const { toImport } = planCsvImport(csvText(round), []);
  const input = toImport.map((row) => JSON.stringify({ entry: buildImportEntry(row) })).join('\n');
  const dir = mkdtempSync(path.join(tmpdir(), 'cindrel-floor-'));
  try {
    const r = spawnSync(TOOL, ['floor', dir], { input, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`vault_tool floor failed: ${r.stderr}`);
    return Number(r.stdout.trim());
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Presses the import button of the CSV modal's preview and waits for the result: its time and its text.
const importShown = (driver) => driver.run(`
  const t0 = performance.now();
  document.querySelector('.csv-preview .btn-save').click();
  for (;;) {
    const done = document.querySelector('.csv-result .csv-preview-stat');
    if (done) return { ms: performance.now() - t0, text: done.textContent };
    await new Promise((go) => setTimeout(go, 5));
  }`);

const button = (cls, label) => `//button[contains(concat(' ', @class, ' '), ' ${cls} ') and normalize-space()='${label}']`;

const home = tempDataHome();
const driver = await Driver.start({ XDG_DATA_HOME: home });
try {
  await driver.newSession();
  await driver.request('POST', driver.s('/timeouts'), { script: 600000 });
  await driver.waitFor("return document.readyState === 'complete' && !!document.querySelector('.lock-page')");
  const ui = new PageUser(driver);
  const app = [];
  const floor = [];
  const bridge = [];
  for (let round = 0; round < ROUNDS; round++) {
    if (round > 0) {
      await ui.click(button('tool-pill', '重置'));
      await ui.type('.security-modal input.fl-input', 'RESET');
      await ui.click(button('btn-save', '确认重置'));
      await ui.waitScreen('lock');
    }
    await ui.type('.lock-page input[placeholder="设置主密码"]', MASTER);
    await ui.type('.lock-page input[placeholder="再次确认主密码"]', MASTER);
    await ui.click('.lock-page .unlock-btn');
    await ui.waitScreen('vault');

    const file = path.join(home, `rows-${round}.csv`);
    writeFileSync(file, csvText(round));
    await ui.click(button('tool-pill', 'CSV'));
    await ui.chooseFile('.csv-modal input[type=file]', file);
    await ui.waitText('.csv-preview-stat', `将导入 ${ROWS} 条`, 60000);
    // The floor runs right before and right after the app's import, and counts as their mean, so that a
    // machine whose load changes during the round weighs on both sides alike.
    const before = floorMs(round);
    const r = await importShown(driver);
    if (!r.ok || r.ok.text !== `成功导入 ${ROWS} 条`) throw new Error(`import failed: ${JSON.stringify(r)}`);
    const shown = await ui.text('.pool-head');
    if (shown !== `密码库 ${ROWS} 条`) throw new Error(`the pool shows ${JSON.stringify(shown)} after the import`);
    app.push(r.ok.ms);
    floor.push((before + floorMs(round)) / 2);
    // The bridge's own share: as many round trips of a command that does next to nothing, one after another.
    const b = await driver.run(`
      const t0 = performance.now();
      for (let i = 0; i < ${ROWS}; i++) await window.__SHELL__.invoke('vault_exists');
      return performance.now() - t0;`);
    if (b.ok === undefined) throw new Error(`bridge loop failed: ${JSON.stringify(b)}`);
    bridge.push(b.ok);
    console.log(`round ${round + 1}: app ${(app[round] / 1000).toFixed(2)} s, handler-only ${(floor[round] / 1000).toFixed(2)} s, ` +
      `bridge round trips ${(b.ok / 1000).toFixed(2)} s`);
    await driver.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return null;");
  }
  const a = median(app);
  const f = median(floor);
  console.log(`app/csv_import_${ROWS}_rows   app median ${(a / 1000).toFixed(2)} s (${(ROWS / (a / 1000)).toFixed(0)} rows/s)` +
    `   handler-only ${(f / 1000).toFixed(2)} s   ratio ${(a / f).toFixed(2)}x   (${ROUNDS} rounds)`);
  const br = median(bridge);
  console.log(`app/csv_import per row: app ${(a / ROWS).toFixed(2)} ms = handler ${(f / ROWS).toFixed(2)} ms` +
    ` + bridge round trip ${(br / ROWS).toFixed(2)} ms + the page's own ${((a - f - br) / ROWS).toFixed(2)} ms`);

  if (HELD_ROWS > 0) {
    const file = path.join(home, 'held.csv');
    writeFileSync(file, csvText('held').split('\n').slice(0, HELD_ROWS + 1).join('\n'));
    await ui.click(button('tool-pill', 'CSV'));
    await ui.chooseFile('.csv-modal input[type=file]', file);
    await ui.waitText('.csv-preview-stat', `将导入 ${HELD_ROWS} 条`, 60000);
    const lock = path.join(home, 'com.brassfen.cindrel', 'vault.lock');
    const holder = spawnInGroup('flock', [lock, 'sleep', '3600'], { stdio: 'ignore' });
    await new Promise((r) => setTimeout(r, 500));
    const r = await importShown(driver);
    await endGroup(holder);
    if (!r.ok || r.ok.text !== `成功导入 0 条，失败 ${HELD_ROWS} 条`) throw new Error(`held import: ${JSON.stringify(r)}`);
    const after = await driver.run(`
      const t0 = performance.now();
      const e = await window.__SHELL__.invoke('add_entry', { entry: { icon: 'A', bg: '#000', fg: '#fff', name: 'after',
        domain: 'after.example.com', user: 'u', pass: 'p', strength: 1, rarity: 'B' } });
      return { ms: performance.now() - t0, id: e.id };`);
    if (!after.ok?.id) throw new Error(`the add after the holder let go failed: ${JSON.stringify(after)}`);
    console.log(`app/csv_import_${HELD_ROWS}_rows_lock_held_for_good   ${(r.ok.ms / 1000).toFixed(2)} s, floor (one lock wait) ` +
      `${(LOCK_WAIT_MS / 1000).toFixed(2)} s, ratio ${(r.ok.ms / LOCK_WAIT_MS).toFixed(2)}x; the add after the holder ` +
      `let go: ${after.ok.ms.toFixed(0)} ms`);
  }
} finally {
  await driver.stop();
}
