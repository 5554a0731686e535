// The whole journey of a user through the real application: the test build under Xvfb with openbox,
// driven through WebKitWebDriver on a temporary data folder. Run by run.sh (CTest label "app").
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import path from 'node:path';
import { Driver, tempDataHome } from './driver.mjs';
import { PageUser, button, tab } from './ui.mjs';

const home = tempDataHome();
const exportPath = path.join(home, 'journey-export.csv');
const dataDir = path.join(home, 'com.brassfen.cindrel');
const FIRST = 'first master 1';
const SECOND = 'second master 2';
const THIRD = 'third master 3';
let driver;
let ui;

const ENTRIES = [
  { site: 'https://github.com', user: 'ada@example.com', pass: 'Xk7m!q2wRt9z#vB4', group: '工作', note: 'work laptop, "main"' },
  { site: 'bank.cn', user: 'ada', pass: 'Bank-Pass-2024!x', group: '金融', note: '' },
  { site: 'mail.qq.com', user: 'ada_qq', pass: 'Mq#82kd!LpZ0vY3', group: '', note: 'recovery codes in the safe' },
];

const rows = () => ui.texts('.pool-grid .pc .pc-name');
const users = () => ui.texts('.pool-grid .pc .pc-sub');

before(async () => {
  driver = await Driver.start({ XDG_DATA_HOME: home, CINDREL_TEST_SAVE_PATH: exportPath });
  await driver.newSession();
  await driver.waitFor("return document.readyState === 'complete' && !!document.querySelector('.lock-page')");
  ui = new PageUser(driver);
});

after(async () => {
  if (driver) await driver.stop();
});

async function closeModal() {
  await driver.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return null;");
  await driver.waitFor("return !document.querySelector('.security-modal')");
}

test('set up a vault and add three entries through the form', async () => {
  await ui.waitText('.lock-page .pg-sub', '创建一个强密码来保护你的保管库');
  await ui.screenshot('journey-01-setup.png');
  await ui.setUp(FIRST);
  assert.ok(existsSync(path.join(dataDir, 'vault.dat')));
  for (const e of ENTRIES) await ui.addEntry(e);
  // Entries added through the form come first.
  assert.deepEqual(await users(), ['ada_qq', 'ada', 'ada@example.com']);
  await ui.screenshot('journey-02-pool.png');
});

test('search, then edit one entry and see it in the health tab', async () => {
  await ui.type('.vs-input', 'BANK');
  await driver.waitFor("return document.querySelectorAll('.pool-grid .pc').length === 1");
  const [bankName] = await rows();
  await ui.click('.pool-grid .pc');
  await ui.waitFind('.sc');
  // The built sheet's blur holds in WebKitGTK too: the title bar, the card's backdrop and the card.
  assert.deepEqual(await driver.execute(`return ['.window-bar', '.card-backdrop', '.sc'].map((s) =>
    getComputedStyle(document.querySelector(s)).backdropFilter);`), ['blur(24px)', 'blur(14px)', 'blur(28px)']);
  await ui.screenshot('journey-03-card.png');
  await ui.click(button('abt', '编辑'));
  await ui.waitText('.add-form-title', (t) => t?.startsWith('编辑条目'));
  await ui.type('.add-tab .gen-display', 'abc12345');
  await ui.click('.add-tab .btn-save');
  await ui.waitToast('条目已更新');
  await ui.click('.sc-close');
  await ui.type('.vs-input', '');
  await driver.waitFor("return document.querySelectorAll('.pool-grid .pc').length === 3");

  await ui.click(tab('健康检测'));
  await driver.waitFor("return document.querySelector('.health-tab.active') !== null");
  const weak = await driver.execute(`
    const out = []; let inWeak = false;
    for (const el of document.querySelectorAll('.health-tab .h-section, .health-tab .h-item .h-name')) {
      if (el.classList.contains('h-section')) inWeak = el.textContent === '弱密码';
      else if (inWeak) out.push(el.textContent);
    }
    return out;`);
  assert.deepEqual(weak, [bankName]);
  await ui.screenshot('journey-04-health.png');
  await ui.click(tab('添加条目'));
  await ui.screenshot('journey-05-add.png');
  await ui.click(tab('密码库'));
});

let exported;
test('export every entry to CSV through the save dialog', async () => {
  await ui.openTool('CSV');
  assert.deepEqual(await ui.texts('.csv-group-pill'), ['金融', '工作', '未分组']);
  await ui.click(button('btn-save', '导出 CSV'));
  await ui.waitText('.csv-msg', `✓ 已导出：${exportPath}`);
  await ui.screenshot('journey-06-csv-export.png');
  exported = readFileSync(exportPath);
  assert.deepEqual([...exported.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const lines = exported.subarray(3).toString('utf8').split('\n');
  assert.deepEqual(lines, [
    'site,user,pass,group,note,rarity',
    `mail.qq.com,ada_qq,${ENTRIES[2].pass},,recovery codes in the safe,${lines[1].split(',').pop()}`,
    `bank.cn,ada,abc12345,金融,,${lines[2].split(',').pop()}`,
    `github.com,ada@example.com,${ENTRIES[0].pass},工作,"work laptop, ""main""",${lines[3].split(',').pop()}`,
  ]);
  for (const l of lines.slice(1)) assert.match(l, /,[SAB]$/);
  await closeModal();
});

test('reset the vault, set up again and import that CSV: the same entries come back', async () => {
  await ui.openTool('重置');
  await ui.type('.security-modal input.fl-input', ' reset ');
  await ui.screenshot('journey-07-reset.png');
  await ui.click(button('btn-save', '确认重置'));
  await ui.waitScreen('lock');
  await ui.waitToast('保管库已重置');
  assert.equal(existsSync(path.join(dataDir, 'vault.dat')), false);

  await ui.setUp(SECOND);
  assert.deepEqual(await rows(), []);
  await ui.openTool('CSV');
  await ui.chooseFile('.csv-modal input[type=file]', exportPath);
  await ui.waitText('.csv-preview-stat', '将导入 3 条');
  await ui.waitText('.csv-file-btn', `已选择：${path.basename(exportPath)}`);
  await ui.screenshot('journey-08-csv-preview.png');
  await ui.click(button('btn-save', '确认导入 3 条'));
  await ui.waitText('.csv-result .csv-preview-stat', '成功导入 3 条');
  await ui.screenshot('journey-09-csv-result.png');

  // Exported again, the text is the same: site, user, pass, group, note and rarity all came back.
  await ui.click(button('btn-save', '导出 CSV'));
  await ui.waitText('.csv-msg', `✓ 已导出：${exportPath}`);
  assert.equal(readFileSync(exportPath).toString('utf8'), exported.toString('utf8'));
  await closeModal();
  assert.deepEqual(await users(), ['ada_qq', 'ada', 'ada@example.com']);
});

test('export a backup, add an entry, restore the backup: the entry is gone after unlocking', async () => {
  await ui.openTool('备份');
  await ui.waitText('.backup-path-val', path.join(dataDir, 'backups'));
  await ui.waitText('.security-modal .backup-empty', '当前还没有可用备份。');
  await ui.click(button('btn-save', '导出备份'));
  await ui.waitToast('已导出保管库备份');
  await driver.waitFor("return document.querySelectorAll('.backup-item').length === 1");
  const [name] = await ui.texts('.backup-name');
  assert.match(name, /^vault-backup-\d+\.dat$/);
  assert.deepEqual(readdirSync(path.join(dataDir, 'backups')), [name]);
  await ui.screenshot('journey-10-backup.png');
  await closeModal();

  await ui.addEntry({ site: 'after-backup.io', user: 'late', pass: 'Late-Entry-99!', group: '', note: '' });
  assert.equal((await users()).length, 4);
  await ui.openTool('备份');
  await driver.waitFor("return document.querySelectorAll('.backup-item .cbtn:not([disabled])').length === 1");
  await ui.click(button('cbtn', '恢复'));
  await ui.waitScreen('lock');
  await ui.waitToast('备份已恢复，请重新解锁');
  await ui.unlockWith(SECOND);
  await ui.waitScreen('vault');
  assert.deepEqual(await users(), ['ada_qq', 'ada', 'ada@example.com']);
});

test('change the master password: only the new one unlocks', async () => {
  await ui.changeMasterPassword(SECOND, THIRD);
  await ui.screenshot('journey-11-change.png');
  await ui.click(button('btn-save', '确认修改'));
  await ui.waitToast('主密码已更新');
  await ui.click('.lock-pill');
  await ui.waitScreen('lock');
  await ui.unlockWith(SECOND);
  await ui.waitText('.lock-page .err-msg', '解密失败：密码错误', 20000);
  assert.equal(await ui.screen(), 'lock');
  await ui.unlockWith(THIRD);
  await ui.waitScreen('vault');
  assert.equal((await users()).length, 3);
});

test('the auto-lock modal offers its six choices and applies one', async () => {
  await ui.openTool('自动锁定');
  assert.deepEqual(await ui.texts('.option-btn'), ['1 分钟', '5 分钟', '10 分钟', '30 分钟', '60 分钟', '120 分钟']);
  assert.deepEqual(await ui.texts('.option-btn.active'), ['5 分钟']);
  await ui.screenshot('journey-12-autolock.png');
  await ui.click(button('option-btn', '10 分钟'));
  await ui.waitToast('自动锁定已设为 10 分钟');
  assert.equal(await driver.execute("return localStorage.getItem('cindrel:auto-lock-minutes')"), '10');
});
