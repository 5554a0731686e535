// A stand-in for the shell's bridge for the modal and CSV tests: a tiny in-page backend whose calls are
// recorded, can be held until the test releases them, and can be made to fail.
import { currentScreen, settle } from './pageState.mjs';

export function bridgeScript({ password = 'correct horse', entries = [], backups = [], savePath = null } = {}) {
  return `(() => {
    const state = { exists: true, unlocked: false, password: ${JSON.stringify(password)},
      entries: ${JSON.stringify(entries)}, backups: ${JSON.stringify(backups)} };
    state.nextId = state.entries.reduce((m, e) => Math.max(m, e.id), 0) + 1;
    window.__state = state;
    window.__calls = [];
    window.__hold = {};
    window.__pending = {};
    window.__fail = {};
    window.__savePath = ${JSON.stringify(savePath)};
    window.__release = (cmd) => {
      const waiting = window.__pending[cmd] || [];
      window.__pending[cmd] = [];
      for (const go of waiting) go();
      return waiting.length;
    };
    const locked = () => { if (!state.unlocked) throw '密库未解锁'; };
    // Results travel as JSON text over the real bridge: the page never holds the backend's own list.
    const copy = (value) => JSON.parse(JSON.stringify(value));
    const answers = {
      vault_exists: () => state.exists,
      setup_vault: (a) => { Object.assign(state, { exists: true, unlocked: true, password: a.password, entries: [], nextId: 1 }); return []; },
      unlock_vault: (a) => { if (a.password !== state.password) throw '解密失败：密码错误'; state.unlocked = true; return copy(state.entries); },
      lock_vault: () => { state.unlocked = false; return null; },
      reset_vault: () => { Object.assign(state, { exists: false, unlocked: false, entries: [] }); return null; },
      change_master_password: (a) => { locked(); if (a.currentPassword !== state.password) throw '解密失败：密码错误'; state.password = a.newPassword; return null; },
      add_entry: (a) => { locked(); const e = { id: state.nextId++, ...a.entry, updated_at: 1714550400 };
        for (const k of ['note', 'group']) if (!(k in a.entry)) e[k] = null; state.entries.push(e); return copy(e); },
      get_backup_dir: () => '/home/u/.local/share/com.brassfen.cindrel/backups',
      list_vault_backups: () => copy(state.backups),
      export_vault_backup: () => { const b = { path: '/b/vault-backup-1714550400.dat', name: 'vault-backup-1714550400.dat', created_at: 1714550400 };
        state.backups = [b, ...state.backups.filter((x) => x.path !== b.path)]; return b.path; },
      restore_vault_backup: () => { state.unlocked = false; return null; },
      write_text_file: () => null,
      'dialog.save': () => window.__savePath,
    };
    window.__SHELL__ = Object.freeze({
      async invoke(cmd, args) {
        window.__calls.push({ cmd, args });
        if (window.__hold[cmd]) await new Promise((go) => (window.__pending[cmd] ||= []).push(go));
        const fail = window.__fail[cmd];
        const message = typeof fail === 'function' ? fail(args) : fail;
        if (message) throw message;
        if (cmd in answers) return answers[cmd](args);
        if (cmd.includes('.')) return null;
        throw 'command ' + cmd + ' not found';
      },
      metadata: { currentWindow: { label: 'main' } },
    });
  })();`;
}

/** The recorded calls, as [cmd, args], leaving out the ones named in `skip`. */
export async function calls(page, skip = ['vault_exists', 'unlock_vault']) {
  const all = await page.evaluate(() => window.__calls);
  return all.filter((c) => !skip.includes(c.cmd)).map((c) => [c.cmd, c.args]);
}

export const clearCalls = (page) => page.evaluate(() => { window.__calls.length = 0; });

/** Waits until `n` calls of `cmd` are held, then releases them. */
export async function release(page, cmd, n = 1) {
  await settle(page, () => page.evaluate((c) => (window.__pending[c] || []).length, cmd).then((k) => k >= n), `${cmd} held`);
  await page.evaluate((c) => window.__release(c), cmd);
}

export const hold = (page, cmd, on = true) => page.evaluate(([c, v]) => { window.__hold[c] = v; }, [cmd, on]);

export const failWith = (page, cmd, message) => page.evaluate(([c, m]) => { window.__fail[c] = m; }, [cmd, message]);

/** Opens a security modal through its tool pill. */
export async function openModal(page, label) {
  await page.locator('.utility-row .tool-pill', { hasText: label }).click();
  await page.locator('.security-modal').waitFor();
}

export const modalOpen = async (page) => (await page.locator('.security-modal').count()) === 1;
export const modalError = (page) => page.locator('.security-modal .err-msg').textContent();

export async function waitModalClosed(page) {
  await settle(page, async () => !(await modalOpen(page)), 'the modal to close');
}

export { currentScreen };
