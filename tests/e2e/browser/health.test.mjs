// The health tab in the browser preview: the summary, the three lists and the way into the form.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';
import { MASTER, openSeeded, unlock, makeEntry } from './vault-seed.mjs';

const env = useBrowser();

const NOW = Math.floor(Date.now() / 1000);
const DAY = 86400;

const summary = (page) => page.locator('.h-card').evaluateAll((cards) => cards.map((c) => [
  c.querySelector('.h-label').textContent, c.querySelector('.h-num').textContent,
  c.querySelector('.h-bar').style.getPropertyValue('--w'),
]));

// The items that follow a section title, up to the next title.
function section(page, title) {
  return page.evaluate((t) => {
    const start = [...document.querySelectorAll('.health-tab .h-section')].find((el) => el.textContent === t);
    const out = [];
    for (let el = start.nextElementSibling; el && !el.classList.contains('h-section'); el = el.nextElementSibling) {
      out.push(el.classList.contains('backup-empty') ? el.textContent
        : [el.querySelector('.h-name').textContent, el.querySelector('.h-reason').textContent,
          el.querySelector('.h-tag').className, el.querySelector('.h-tag').textContent]);
    }
    return out;
  }, title);
}

test('an empty vault shows zeros, a full first bar and the empty lines', async () => {
  const page = await openSeeded(env.browser, env.server.url, { entries: [] });
  await unlock(page);
  await page.locator('.ntab', { hasText: '健康检测' }).click();
  assert.deepEqual(await summary(page), [
    ['总条目', '0', '100%'], ['弱密码', '0', '0%'], ['重复密码', '0', '0%'], ['90 天未更新', '0', '0%'],
  ]);
  assert.deepEqual(await page.locator('.health-tab .backup-empty').allTextContents(),
    ['目前没有弱密码条目。', '没有检测到重复密码。', '近期没有长期未更新的条目。']);
  await page.close();
});

test('weak, reused and stale entries are listed with their reasons, and 编辑 opens the form', async () => {
  const entries = [
    makeEntry({ id: 1, name: 'a.com', domain: 'a.com', pass: 'Same-Pass', strength: 2, updated_at: NOW - 90 * DAY }),
    makeEntry({ id: 2, name: 'b.com', domain: 'b.com', pass: 'Same-Pass', strength: 3, updated_at: NOW - 89 * DAY }),
    makeEntry({ id: 3, name: 'c.com', domain: 'c.com', pass: 'same-pass', strength: 4, updated_at: 0, user: 'cu' }),
  ];
  const page = await openSeeded(env.browser, env.server.url, { entries });
  await unlock(page);
  await page.locator('.ntab', { hasText: '健康检测' }).click();
  assert.deepEqual(await summary(page), [
    ['总条目', '3', '100%'], ['弱密码', '1', '33.33333333333333%'], ['重复密码', '2', '66.66666666666666%'],
    ['90 天未更新', '2', '66.66666666666666%'],
  ]);
  assert.deepEqual(await page.locator('.health-tab .h-section').allTextContents(), ['弱密码', '重复密码', '长期未更新']);
  assert.deepEqual(await section(page, '弱密码'), [['a.com', '密码强度为 中等', 'h-tag tag-weak', '建议更换']]);
  assert.deepEqual(await section(page, '重复密码'), [
    ['a.com', '检测到与其他条目使用相同密码', 'h-tag tag-dup', '重复'],
    ['b.com', '检测到与其他条目使用相同密码', 'h-tag tag-dup', '重复'],
  ]);
  const stale = await section(page, '长期未更新');
  assert.equal(stale.length, 2);
  assert.deepEqual(stale[0].slice(2), ['h-tag tag-old', '90 天']);
  assert.deepEqual(stale[1].slice(1, 3), ['上次更新于 未知时间', 'h-tag tag-old']);
  assert.equal(stale[1][3], `${Math.floor(Date.now() / 86400000)} 天`);

  await page.locator('.h-item', { hasText: 'c.com' }).locator('.h-edit-btn').click();
  await page.locator('.add-tab.active').waitFor();
  assert.ok((await page.locator('.add-form-title').textContent()).startsWith('编辑条目'));
  assert.equal(await page.locator('.add-form .fl-input').first().inputValue(), 'c.com');
  assert.equal(await page.locator('.gen-display').inputValue(), 'same-pass');
  await page.close();
});

test('the health lists leave the document at a lock and are not drawn again until the tab is shown', async () => {
  const entries = [makeEntry({ id: 1, strength: 1, pass: 'p1' }), makeEntry({ id: 2, strength: 2, pass: 'p2' })];
  const page = await openSeeded(env.browser, env.server.url, { entries });
  await unlock(page);
  await page.locator('.ntab', { hasText: '健康检测' }).click();
  assert.equal(await page.locator('.h-item').count(), 2);
  await page.locator('.lock-pill').click();
  await page.locator('.vault-layout').waitFor({ state: 'hidden' });
  assert.equal(await page.locator('.h-item').count(), 0);

  const field = page.locator('input.pwd-input[placeholder="输入主密码"]');
  await field.fill(MASTER);
  await field.press('Enter');
  await page.locator('.succ-page:not(.hidden)').waitFor();
  assert.equal(await page.locator('.h-item').count(), 0);
  await page.locator('.vault-layout').waitFor({ state: 'visible' });
  assert.equal(await page.locator('.h-item').count(), 0);
  await page.locator('.ntab', { hasText: '健康检测' }).click();
  assert.equal(await page.locator('.h-item').count(), 2);
  await page.close();
});
