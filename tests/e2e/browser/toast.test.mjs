// The toast in the browser preview: it keeps its text while it fades out and is emptied once hidden.
// The page clock is paused; the fade is a real CSS transition, held and moved with the Web Animations API.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, previewVault, useBrowser } from './harness.mjs';
import { unlock, settle } from './pageState.mjs';

const env = useBrowser();
let vault;
before(async () => {
  vault = await previewVault('correct horse');
});

const MISSING_FIELDS = '请先填写站点和账号';
const GENERATED = '已生成新密码';

async function openAddTab() {
  const opened = await openPage(env.browser, env.server.url, { storage: vault });
  const { page } = opened;
  await unlock(page, 'correct horse');
  await page.locator('.ntab', { hasText: '添加条目' }).click();
  await page.locator('.add-tab.active .add-form').waitFor();
  return opened;
}

const pill = (page) => page.evaluate(() => {
  const el = document.querySelector('.toast');
  return { shown: el.classList.contains('show'), text: el.textContent, opacity: Number(getComputedStyle(el).opacity) };
});

async function waitPill(page, expected, what) {
  await settle(page, async () => {
    const p = await pill(page);
    return p.shown === expected.shown && p.text === expected.text;
  }, what);
}

// Ends the toast's running transitions at once (the headless page draws few frames of its own).
const finishTransitions = (page) => page.evaluate(() => {
  for (const a of document.querySelector('.toast').getAnimations()) a.finish();
});

async function showToast(page, button, message) {
  await page.locator(button).click();
  await waitPill(page, { shown: true, text: message }, message);
  await finishTransitions(page);
  assert.equal((await pill(page)).opacity, 1);
}

// Runs the page clock to the toast's hiding and holds its fade, 50 ms in, where the pill is still seen.
async function holdFade(page, runMs) {
  await page.evaluate(() => {
    const el = document.querySelector('.toast');
    window.__fadeHeld = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (el.classList.contains('show')) return;
        observer.disconnect();
        getComputedStyle(el).opacity; // starts the transition now, so it can be held from its first frame
        const fades = el.getAnimations();
        for (const a of fades) {
          a.pause();
          a.currentTime = 50;
        }
        window.__fades = fades;
        resolve(fades.map((a) => a.transitionProperty).sort());
      });
      observer.observe(el, { attributes: true, attributeFilter: ['class'] });
    });
  });
  await page.clock.runFor(runMs);
  assert.deepEqual(await page.evaluate(() => window.__fadeHeld), ['opacity', 'transform']);
}

test('the fading toast keeps its text and is emptied when the fade ends', async () => {
  const { context, page, errors } = await openAddTab();
  await showToast(page, '.btn-save', MISSING_FIELDS);
  await page.clock.runFor(2199);
  assert.equal((await pill(page)).shown, true);

  await holdFade(page, 1);
  const fading = await pill(page);
  assert.equal(fading.shown, false);
  assert.equal(fading.text, MISSING_FIELDS, 'the pill still shows its text while it fades');
  assert.ok(fading.opacity > 0.1 && fading.opacity < 0.9, `mid-fade opacity ${fading.opacity}`);
  // The fade-in's end, delivered late in the middle of the fade-out, is no end of the fade-out.
  await page.evaluate(() => document.querySelector('.toast').dispatchEvent(
    new TransitionEvent('transitionend', { propertyName: 'opacity', bubbles: true })));
  assert.equal((await pill(page)).text, MISSING_FIELDS, 'a late end of the fade-in leaves the text');

  // The page clock stands still: only the transition's end can empty the text here.
  await finishTransitions(page);
  await waitPill(page, { shown: false, text: '' }, 'the text emptied at the end of the fade');
  assert.equal((await pill(page)).opacity, 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('when no fade runs, the text is emptied shortly after the toast hides', async () => {
  const { context, page } = await openAddTab();
  await showToast(page, '.btn-save', MISSING_FIELDS);
  await holdFade(page, 2200);
  await page.evaluate(() => window.__fades.forEach((a) => a.cancel()));
  await page.clock.runFor(399);
  assert.equal((await pill(page)).text, MISSING_FIELDS);
  await page.clock.runFor(1);
  await waitPill(page, { shown: false, text: '' }, 'the text emptied without a transition end');
  await context.close();
});

test('a toast that arrives during the fade keeps its own text and its full time', async () => {
  const { context, page } = await openAddTab();
  await showToast(page, '.btn-save', MISSING_FIELDS);
  await holdFade(page, 2200);

  await showToast(page, '.gen-btn', GENERATED);
  // An end of the old fade arriving late and the old fallback's time passing leave the new toast alone.
  await page.evaluate(() => document.querySelector('.toast').dispatchEvent(
    new TransitionEvent('transitionend', { propertyName: 'opacity', bubbles: true })));
  await page.clock.runFor(2199);
  assert.deepEqual(await pill(page), { shown: true, text: GENERATED, opacity: 1 });

  await holdFade(page, 1);
  assert.equal((await pill(page)).text, GENERATED);
  await finishTransitions(page);
  await waitPill(page, { shown: false, text: '' }, 'the second toast emptied after its fade');
  await context.close();
});
