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

// The drawn items under a section title, or its empty line.
function section(page, title) {
  return page.evaluate((t) => {
    const start = [...document.querySelectorAll('.health-tab .h-section')].find((el) => el.textContent === t);
    return [...start.parentElement.querySelectorAll('.h-item, .backup-empty')].map((el) => (
      el.classList.contains('backup-empty') ? el.textContent
        : [el.querySelector('.h-name').textContent, el.querySelector('.h-reason').textContent,
          el.querySelector('.h-tag').className, el.querySelector('.h-tag').textContent]));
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

// Where each section starts and ends in the panel's own coordinates, and whether the panel's scroll
// height ends with the last one (its bottom padding below).
const layout = (page) => page.locator('.health-tab').evaluate((panel) => {
  const y = (el) => el.getBoundingClientRect().top - panel.getBoundingClientRect().top + panel.scrollTop;
  const sections = [...panel.querySelectorAll('.h-section')].map((t) => [y(t.parentElement),
    y(t.parentElement) + t.parentElement.getBoundingClientRect().height]);
  const end = sections.at(-1)[1] + parseFloat(getComputedStyle(panel).paddingBottom);
  return { sections, endsThere: panel.scrollHeight <= panel.clientHeight || Math.abs(panel.scrollHeight - end) < 1 };
});

test('long lists draw only the items near the view, in the place and scroll height of the full lists', async () => {
  // Every entry is weak, reused and stale: three lists of 45 items.
  const entries = Array.from({ length: 45 }, (_, i) => makeEntry({
    id: i + 1, name: `site${i}.example`, domain: `site${i}.example`, pass: 'Shared-1', strength: 1, updated_at: 0,
  }));
  const page = await openSeeded(env.browser, env.server.url, { entries });
  // Tall enough for every item to be drawn: the reference layout.
  await page.setViewportSize({ width: 410, height: 12000 });
  await unlock(page);
  const tab = page.locator('.ntab', { hasText: '健康检测' });
  await tab.click();
  assert.equal(await page.locator('.h-item').count(), 135);
  const full = await layout(page);

  await page.locator('.ntab', { hasText: '密码库' }).click();
  await page.setViewportSize({ width: 410, height: 816 });
  await tab.click();
  const drawn = await page.locator('.h-item').count();
  assert.ok(drawn > 5 && drawn < 60, `${drawn} items drawn`);
  assert.deepEqual(await layout(page), full);

  // Scrolled to the end, the last item of the last list is in view, where it would be with every item drawn.
  await page.locator('.health-tab').evaluate((el) => { el.scrollTop = el.scrollHeight; });
  await page.waitForTimeout(100);
  assert.deepEqual(await layout(page), full);
  const last = page.locator('.h-item').last();
  assert.equal(await last.locator('.h-name').textContent(), 'site44.example');
  const [panelBox, lastBox] = await Promise.all([page.locator('.health-tab').boundingBox(), last.boundingBox()]);
  assert.ok(lastBox.y + lastBox.height <= panelBox.y + panelBox.height, 'last item in view');

  // 编辑 opens the form at its top, however far down the add tab was left.
  await page.locator('.ntab', { hasText: '添加条目' }).click();
  await page.locator('.add-tab').evaluate((el) => { el.scrollTop = el.scrollHeight; });
  assert.ok(await page.locator('.add-tab').evaluate((el) => el.scrollTop) > 0, 'the add tab scrolls');
  await tab.click();
  await page.locator('.health-tab').evaluate((el) => { el.scrollTop = el.scrollHeight; });
  await page.waitForTimeout(100);
  await last.locator('.h-edit-btn').click();
  await page.locator('.add-tab.active').waitFor();
  assert.equal(await page.locator('.add-tab').evaluate((el) => el.scrollTop), 0);
  assert.equal(await page.locator('.add-form .fl-input').first().inputValue(), 'site44.example');

  // The same from the detail card.
  await page.locator('.add-tab').evaluate((el) => { el.scrollTop = el.scrollHeight; });
  await page.locator('.ntab', { hasText: '密码库' }).click();
  await page.locator('.pc').first().click();
  await page.locator('.sc .abt', { hasText: '编辑' }).click();
  await page.locator('.add-tab.active').waitFor();
  assert.equal(await page.locator('.add-tab').evaluate((el) => el.scrollTop), 0);
  await page.close();
});
