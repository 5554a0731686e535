// Importing a 1,000-row CSV in the real application, end to end: the page reads the file, plans the
// import and sends one add_entry per row, each a full rewrite of the vault file. Reports rows per second.
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { Driver, tempDataHome } from '../../tests/e2e/app/driver.mjs';
import { PageUser } from '../../tests/e2e/app/ui.mjs';

const ROWS = Number(process.env.IMPORT_ROWS ?? 1000);
const ROUNDS = Number(process.env.IMPORT_ROUNDS ?? 3);
const MASTER = 'bench master 1';

function csvText(round) {
  const lines = ['site,user,pass,group,note,rarity'];
  for (let i = 0; i < ROWS; i++) {
    lines.push(`site${round}-${i}.example.com,user${i}@mail.test,Pw-${i}-x7!Qz${round}k,组${i % 7},note ${i},${'SAB'[i % 3]}`);
  }
  return lines.join('\n');
}

const button = (cls, label) => `//button[contains(concat(' ', @class, ' '), ' ${cls} ') and normalize-space()='${label}']`;

const home = tempDataHome();
const driver = await Driver.start({ XDG_DATA_HOME: home });
try {
  await driver.newSession();
  await driver.request('POST', driver.s('/timeouts'), { script: 600000 });
  await driver.waitFor("return document.readyState === 'complete' && !!document.querySelector('.lock-page')");
  const ui = new PageUser(driver);
  const results = [];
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
    const r = await driver.run(`
      const t0 = performance.now();
      document.querySelector('.csv-preview .btn-save').click();
      for (;;) {
        const done = document.querySelector('.csv-result .csv-preview-stat');
        if (done) return { ms: performance.now() - t0, text: done.textContent };
        await new Promise((go) => setTimeout(go, 5));
      }`);
    if (!r.ok || r.ok.text !== `成功导入 ${ROWS} 条`) throw new Error(`import failed: ${JSON.stringify(r)}`);
    results.push(r.ok.ms);
    console.log(`round ${round + 1}: ${ROWS} rows in ${(r.ok.ms / 1000).toFixed(2)} s = ${(ROWS / (r.ok.ms / 1000)).toFixed(0)} rows/s`);
    await driver.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return null;");
  }
  const sorted = [...results].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(`bench_app_import: ${ROWS} rows, median ${(median / 1000).toFixed(2)} s, ${(ROWS / (median / 1000)).toFixed(0)} rows/s`);
} finally {
  await driver.stop();
}
