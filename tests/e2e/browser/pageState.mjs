// Reading the page's screen, error lines and toast the way a user sees them.

/** "lock", "bio", "success" or "vault": the one screen that is shown. */
export async function currentScreen(page) {
  return page.evaluate(() => {
    const shown = [...document.querySelectorAll('.page:not(.hidden)')].map((el) =>
      ['lock', 'bio', 'succ'].find((k) => el.classList.contains(`${k}-page`)));
    const vault = getComputedStyle(document.querySelector('.vault-layout')).display !== 'none';
    if (vault) shown.push('vault');
    return shown.length === 1 ? (shown[0] === 'succ' ? 'success' : shown[0]) : shown.join('+') || 'none';
  });
}

export async function toast(page) {
  return page.evaluate(() => {
    const el = document.querySelector('.toast');
    return el.classList.contains('show') ? el.textContent : null;
  });
}

export const text = (page, selector) => page.locator(selector).first().textContent();

/** Lets pending promise answers (preview key derivation) land without moving the page clock. */
export async function settle(page, predicate, what) {
  const deadline = Date.now() + 10000;
  for (;;) {
    if (await predicate()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

export async function waitScreen(page, screen) {
  await settle(page, async () => (await currentScreen(page)) === screen, `screen ${screen}`);
}

export async function waitText(page, selector, expected) {
  await settle(page, async () => (await text(page, selector)) === expected, `${selector} = ${expected}`);
}

/** Unlocks with the unlock form and passes the success screen. */
export async function unlock(page, password) {
  await page.fill('.lock-page .pwd-input', password);
  await page.click('.lock-page .unlock-btn');
  await waitScreen(page, 'success');
  await page.clock.runFor(1800);
  await waitScreen(page, 'vault');
}
