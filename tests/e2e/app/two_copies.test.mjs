// Two copies of the real application on one data folder, both unlocked: once one changes the master
// password, the other's save is refused with a message, and the vault opens with the new password.
// Run by run.sh (CTest label "app").
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { Driver, tempDataHome } from './driver.mjs';
import { PageUser, button } from './ui.mjs';

const home = tempDataHome();
const vaultFile = path.join(home, 'com.brassfen.cindrel', 'vault.dat');
const FIRST = 'first master 1';
const SECOND = 'second master 2';
const drivers = [];

async function startCopy() {
  const driver = await Driver.start({ XDG_DATA_HOME: home });
  drivers.push(driver);
  await driver.newSession();
  await driver.waitFor("return document.readyState === 'complete' && !!document.querySelector('.lock-page')");
  return new PageUser(driver);
}

after(async () => {
  for (const d of drivers) await d.stop();
});

test('a master-password change by one copy stops the saves of the other', async () => {
  const a = await startCopy();
  await a.setUp(FIRST);
  // Straight through the bridge: this copy's page need not show it.
  const added = await a.d.invoke('add_entry', {
    entry: { icon: 'G', bg: '#111111', fg: '#eeeeee', name: 'GitHub', domain: 'github.com', user: 'ada',
      pass: 'Xk7m!q2wRt9z#vB4', strength: 4, rarity: 'S' },
  });
  assert.equal(added.ok?.id, 1);
  const b = await startCopy();
  await b.unlockWith(FIRST);
  await b.waitScreen('vault');

  await a.changeMasterPassword(FIRST, SECOND);
  await a.click(button('btn-save', '确认修改'));
  await a.waitToast('主密码已更新');
  const changed = readFileSync(vaultFile);

  await b.submitEntry({ site: 'bank.cn', user: 'bob', pass: 'Bank-Pass-2024!x' });
  await b.waitToast('密库文件已被其他程序修改，请锁定后重新解锁');
  await b.screenshot('two-copies-refused.png');
  assert.ok(readFileSync(vaultFile).equals(changed));

  // Locked and unlocked again, the second copy sees the first one's vault under its new password.
  await b.click('.lock-pill');
  await b.waitScreen('lock');
  await b.unlockWith(FIRST);
  await b.waitText('.lock-page .err-msg', '解密失败：密码错误', 20000);
  await b.unlockWith(SECOND);
  await b.waitScreen('vault');
  assert.deepEqual(await b.texts('.pool-grid .pc .pc-sub'), ['ada']);
});
