// The window looks the same: the real app (WebKitGTK under Xvfb) on the set-up screen, the vault view, the
// detail card and a security modal, each held still at fixed animation times, against reference pictures
// in look/. CINDREL_LOOK_UPDATE=1 writes the references anew instead of comparing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, artifactPath, tempDataHome } from './driver.mjs';
import { PageUser, tool } from './ui.mjs';
import { freeze, UNCOVERED } from './look.mjs';
import { decodePng, encodePng } from './png.mjs';
import { seedCsv } from '../../../bench/app/seed.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const REFS = path.join(here, 'look');
const UPDATE = process.env.CINDREL_LOOK_UPDATE === '1';
const TOOL = process.env.CINDREL_VAULT_TOOL;
const MASTER = 'look master 1';
// Two moments of every endless animation (the first status dot lit at 1.25 s, dimmed at 3.7 s); every
// one-shot animation (the card's pull-out) has ended by both.
const TIMES_MS = [1250, 3700];
// Run to run on unchanged code the pictures are identical; rendering noise that a different layering
// may bring (a rounded blend, a dithered gradient) stays within these, a changed look does not.
const MAX_LEVEL = 8; // of 255, per channel, for any pixel
const MAX_FRACTION = 0.005; // of the pixels that may differ at all

// Fixed entries with the date vault_tool gives (2023-11-14 22:13 UTC), shown in UTC.
const ENTRIES = [
  'site,user,pass,group,note,rarity',
  'https://github.com,ada@example.com,Xk7m!q2wRt9z#vB4,工作,work laptop,S',
  'bank.cn,ada,Bank-Pass-2024!x,金融,,A',
  'mail.qq.com,ada_qq,Mq#82kd!LpZ0vY3,,recovery codes in the safe,B',
  'weibo.com,ada_wb,weak1,社交,,B',
  'store.steampowered.com,ada_games,St3am!Games-77,游戏,,A',
];

const failures = [];

/** Per pixel, the largest difference over the four channels; and a picture of where they differ. */
function compare(actual, expected) {
  if (actual.width !== expected.width || actual.height !== expected.height) {
    return { sizeMismatch: `${actual.width}x${actual.height} against ${expected.width}x${expected.height}` };
  }
  const n = actual.width * actual.height;
  const diff = Buffer.alloc(n * 4);
  let differing = 0;
  let worst = 0;
  for (let i = 0; i < n; i++) {
    let d = 0;
    for (let c = 0; c < 4; c++) d = Math.max(d, Math.abs(actual.data[i * 4 + c] - expected.data[i * 4 + c]));
    const g = expected.data[i * 4 + 1] >> 2; // the reference, dimmed, where nothing differs
    if (d) differing++;
    worst = Math.max(worst, d);
    diff.set(d ? [255, d > MAX_LEVEL ? 0 : 200, 0, 255] : [g, g, g, 255], i * 4);
  }
  return { differing, fraction: differing / n, worst, diff: { width: actual.width, height: actual.height, data: diff } };
}

async function check(driver, name) {
  for (const at of TIMES_MS) {
    await freeze(driver, at);
    const png = Buffer.from(await driver.request('GET', driver.s('/screenshot')), 'base64');
    const file = `${name}-${at}ms.png`;
    const ref = path.join(REFS, file);
    if (UPDATE) {
      mkdirSync(REFS, { recursive: true });
      writeFileSync(ref, encodePng(decodePng(png))); // re-encoded: smaller than the driver's
      continue;
    }
    assert.ok(existsSync(ref), `no reference ${ref}: run with CINDREL_LOOK_UPDATE=1 on the look to keep`);
    const r = compare(decodePng(png), decodePng(readFileSync(ref)));
    const what = r.sizeMismatch ?? `${r.differing} pixels differ (${(r.fraction * 100).toFixed(3)} %), ` +
      `by at most ${r.worst} levels`;
    console.log(`look ${file}: ${what}`);
    if (r.sizeMismatch || r.fraction > MAX_FRACTION || r.worst > MAX_LEVEL) {
      writeFileSync(artifactPath(`look-${file}`), png);
      if (r.diff) writeFileSync(artifactPath(`look-${name}-${at}ms-diff.png`), encodePng(r.diff));
      failures.push(`${file}: ${what}`);
    }
  }
  const uncovered = await driver.execute(UNCOVERED);
  assert.deepEqual(uncovered, [], 'animations the page could not pause');
}

// The pointer rests on the title bar's empty middle, away from anything it would light up.
const pointerAway = (driver) => driver.request('POST', driver.s('/actions'), {
  actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
    actions: [{ type: 'pointerMove', duration: 0, x: 200, y: 20, origin: 'viewport' }] }],
});

async function open(home) {
  // The card shows its entry's date in the local time zone. WebKitGTK paints each tile on the CPU or
  // through GL, whichever of its workers is free at that moment, and the two draw text and rounded
  // edges up to 40 levels apart: the pictures are taken with every tile painted on the CPU.
  const driver = await Driver.start({ XDG_DATA_HOME: home, TZ: 'UTC', WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' });
  await driver.newSession();
  await driver.waitFor("return document.readyState === 'complete' && !!document.querySelector('.lock-page')");
  return driver;
}

let driver;
after(async () => {
  if (driver) await driver.stop();
});

test('the set-up screen', async () => {
  driver = await open(tempDataHome());
  const ui = new PageUser(driver);
  await ui.waitText('.lock-page .pg-sub', '创建一个强密码来保护你的保管库');
  await pointerAway(driver);
  await check(driver, 'setup');
  await driver.stop();
  driver = null;
});

test('the vault view, the detail card and the change modal', async () => {
  assert.ok(TOOL, 'CINDREL_VAULT_TOOL must name the vault_tool program');
  const home = tempDataHome();
  seedCsv(TOOL, home, MASTER, ENTRIES);
  driver = await open(home);
  const ui = new PageUser(driver);
  await ui.waitText('.lock-page .pg-sub', '输入主密码以解锁本地保管库');
  await ui.unlockWith(MASTER);
  await ui.waitScreen('vault', 20000);
  await ui.waitText('.pool-head', `密码库 ${ENTRIES.length - 1} 条`);
  await pointerAway(driver);
  await check(driver, 'vault');

  await ui.click('.pool-grid .pc');
  await ui.waitFind('.sc');
  await ui.waitText('.sc .sc-name', 'github.com');
  await pointerAway(driver);
  await check(driver, 'card');

  await driver.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return null;");
  await driver.waitFor("return !document.querySelector('.card-backdrop')");
  await ui.openTool('主密码');
  await pointerAway(driver);
  await check(driver, 'modal');
});

test('every picture matches its reference', { skip: UPDATE && 'writing references' }, () => {
  assert.deepEqual(failures, [], `pictures differ beyond ${MAX_FRACTION * 100} % of pixels or ` +
    `${MAX_LEVEL} levels; actual and diff images are in build/artifacts`);
});
