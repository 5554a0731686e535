// Driving the page of the real application the way a user does: WebDriver element clicks and key
// input on the elements the page draws, and screenshots of what the window shows.
import { writeFileSync } from 'node:fs';
import { PageProcessEnded, artifactPath, sleep } from './driver.mjs';

// The W3C WebDriver key of an element reference.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const KEY = { ctrl: '\uE009', release: '\uE000', backspace: '\uE003', enter: '\uE007' };

export const button = (cls, label) =>
  `//button[contains(concat(' ', @class, ' '), ' ${cls} ') and normalize-space()='${label}']`;
export const tab = (label) => button('ntab', label);
export const tool = (label) => button('tool-pill', label);

export class PageUser {
  constructor(driver) {
    this.d = driver;
  }

  async find(selector) {
    const using = selector.startsWith('/') ? 'xpath' : 'css selector';
    const v = await this.d.request('POST', this.d.s('/element'), { using, value: selector });
    return Object.values(v)[0];
  }

  async waitFind(selector, timeoutMs = 10000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      try {
        return await this.find(selector);
      } catch (err) {
        if (err instanceof PageProcessEnded || Date.now() > end) throw err;
        await sleep(100);
      }
    }
  }

  /** Waits until the element stops moving: cards and modals slide in, and a click aimed at a moving
   * element lands beside it. */
  async waitStill(id, timeoutMs = 5000) {
    const end = Date.now() + timeoutMs;
    let last = '';
    for (;;) {
      const r = await this.d.request('GET', this.d.s(`/element/${id}/rect`));
      const now = `${r.x},${r.y},${r.width},${r.height}`;
      if (now === last || Date.now() > end) return;
      last = now;
      await sleep(100);
    }
  }

  /** What stands between a click and the element: '' when a click at its centre reaches it; otherwise
   * an animation that is still bringing it (or a box around it) into place, or what lies over it. */
  obstacle(id) {
    return this.d.execute(`
      const el = arguments[0];
      for (let box = el; box; box = box.parentElement) {
        const moving = box.getAnimations().find((a) => a.playState === 'running'
          && Number.isFinite(a.effect?.getComputedTiming().endTime));
        if (moving) return 'still animating: ' + (moving.animationName ?? moving.transitionProperty) + ' on ' + box.className;
      }
      el.scrollIntoView({ block: 'end', inline: 'nearest' });
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (el.contains(hit)) return '';
      return hit ? 'covered by <' + hit.tagName.toLowerCase() + ' class="' + hit.className + '">' : 'out of view';`,
    [{ [ELEMENT]: id }]);
  }

  /** Clicks once nothing stands in the way: a card or modal still sliding in, an overlay still fading out
   * over the element. Where the engine finds the click intercepted all the same, it waits again. */
  async click(selector, timeoutMs = 15000) {
    const id = await this.waitFind(selector);
    await this.waitStill(id);
    const end = Date.now() + timeoutMs;
    let last = '';
    while (Date.now() < end) {
      last = await this.obstacle(id);
      if (!last) {
        try {
          return await this.d.request('POST', this.d.s(`/element/${id}/click`), {});
        } catch (err) {
          if (err.value?.error !== 'element click intercepted') throw err;
          last = err.message;
        }
      }
      await sleep(100);
    }
    throw new Error(`click on ${selector}: ${last}`);
  }

  /** Replaces a field's text by typing, as a user selects all and types over it. */
  async type(selector, text, { enter = false } = {}) {
    const id = await this.waitFind(selector);
    const send = (keys) => this.d.request('POST', this.d.s(`/element/${id}/value`), { text: keys });
    await send(`${KEY.ctrl}a${KEY.release}`);
    await send(KEY.backspace);
    if (text) await send(text);
    if (enter) await send(KEY.enter);
  }

  /** Hands a file to a file input, as the web view's chooser would. */
  async chooseFile(selector, filePath) {
    const id = await this.waitFind(selector);
    await this.d.request('POST', this.d.s(`/element/${id}/value`), { text: filePath });
  }

  text(selector) {
    return this.d.execute('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [selector]);
  }

  texts(selector) {
    return this.d.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);', [selector]);
  }

  async waitText(selector, expected, timeoutMs = 10000) {
    const end = Date.now() + timeoutMs;
    let last;
    for (;;) {
      last = await this.text(selector);
      if (typeof expected === 'function' ? expected(last) : last === expected) return last;
      if (Date.now() > end) throw new Error(`${selector}: expected ${expected}, found ${JSON.stringify(last)}`);
      await sleep(100);
    }
  }

  async waitToast(expected, timeoutMs = 10000) {
    return this.waitText('.toast.show', expected, timeoutMs);
  }

  /** "lock", "bio", "success" or "vault". */
  screen() {
    return this.d.execute(`
      if (getComputedStyle(document.querySelector('.vault-layout')).display !== 'none') return 'vault';
      const p = document.querySelector('.page:not(.hidden)');
      return p ? ['lock', 'bio', 'succ'].find((k) => p.classList.contains(k + '-page')) : 'none';`);
  }

  async waitScreen(name, timeoutMs = 15000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      if ((await this.screen()) === name) return;
      if (Date.now() > end) throw new Error(`screen ${name} not reached (at ${await this.screen()})`);
      await sleep(100);
    }
  }

  async setUp(password) {
    await this.waitFind('.lock-page input[placeholder="设置主密码"]');
    await this.type('.lock-page input[placeholder="设置主密码"]', password);
    await this.type('.lock-page input[placeholder="再次确认主密码"]', password);
    await this.click('.lock-page .unlock-btn');
    await this.waitScreen('vault');
  }

  async unlockWith(password) {
    await this.type('.lock-page input[placeholder="输入主密码"]', password, { enter: true });
  }

  /** Fills the entry form and presses save; the caller waits for the outcome. */
  async submitEntry(e) {
    await this.click(tab('添加条目'));
    await this.type('.add-tab input[placeholder="例如 https://github.com"]', e.site);
    await this.type('.add-tab input[placeholder="邮箱、用户名或手机号"]', e.user);
    await this.type('.add-tab .gen-display', e.pass);
    if (e.group) await this.type('.add-tab input[placeholder="例如 工作 / 金融 / 社交"]', e.group);
    if (e.note) await this.type('.add-tab textarea', e.note);
    await this.click('.add-tab .btn-save');
  }

  async addEntry(e) {
    await this.submitEntry(e);
    await this.waitToast('条目已加入密码库');
    await this.waitScreen('vault');
  }

  async openTool(label) {
    await this.click(tool(label));
    await this.waitFind('.security-modal');
  }

  async changeMasterPassword(current, next) {
    await this.openTool('主密码');
    await this.type('.security-modal input[placeholder="当前主密码"]', current);
    await this.type('.security-modal input[placeholder="新主密码"]', next);
    await this.type('.security-modal input[placeholder="确认新主密码"]', next);
    await this.waitText('.security-modal .setup-match', '两次输入一致');
  }

  /** What the window shows, as a PNG under build/artifacts. */
  async screenshot(name) {
    await sleep(400); // let fades and toasts settle
    const b64 = await this.d.request('GET', this.d.s('/screenshot'));
    writeFileSync(artifactPath(name), Buffer.from(b64, 'base64'));
  }
}
