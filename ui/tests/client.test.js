import { describe, it, expect, afterEach, vi } from 'vitest';
import { MemoryStorage } from './memoryStorage.js';

// The bridge flag is settled when the module loads, so each case loads a fresh copy.
async function loadClient(shell) {
  vi.resetModules();
  if (shell !== undefined) vi.stubGlobal('window', { __SHELL__: shell });
  return import('../src/client.js');
}

function fakeShell(label = 'main') {
  const calls = [];
  return {
    calls,
    invoke: vi.fn(async (cmd, args) => {
      calls.push([cmd, args]);
      if (cmd === 'dialog.save') return '/home/u/x.csv';
      return `answer:${cmd}`;
    }),
    metadata: { currentWindow: { label } },
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('invokeCommand routing', () => {
  it('answers from the preview when there is no bridge, and skips window operations', async () => {
    vi.stubGlobal('localStorage', new MemoryStorage());
    const client = await loadClient();
    expect(client.HAS_BRIDGE).toBe(false);
    expect(client.WINDOW_LABEL).toBeNull();
    expect(await client.invokeCommand('vault_exists')).toBe(false);
    await expect(client.invokeCommand('nope')).rejects.toBe('[mock] 未知命令: nope');
    expect(await client.windowOps.setSize(410, 860)).toBeNull();
    expect(await client.windowOps.startDragging()).toBeNull();
  });

  it('lets clipboard and reveal fail with the browser\'s own error without a bridge', async () => {
    const client = await loadClient();
    await expect(client.writeClipboardText('x')).rejects.toBeInstanceOf(TypeError);
    await expect(client.revealInFolder('/x')).rejects.toBeInstanceOf(TypeError);
  });

  it('sends commands through the bridge, with an empty object when there are no arguments', async () => {
    const shell = fakeShell();
    vi.stubGlobal('localStorage', new MemoryStorage({ 'mock-vault:password': 'x' }));
    const client = await loadClient(shell);
    expect(client.HAS_BRIDGE).toBe(true);
    expect(await client.invokeCommand('vault_exists')).toBe('answer:vault_exists');
    await client.invokeCommand('unlock_vault', { password: 'pw' });
    expect(shell.calls).toEqual([['vault_exists', {}], ['unlock_vault', { password: 'pw' }]]);
  });

  it('passes the bridge\'s rejection through unchanged', async () => {
    const shell = fakeShell();
    shell.invoke = vi.fn(() => Promise.reject('解密失败：密码错误'));
    const client = await loadClient(shell);
    await expect(client.invokeCommand('unlock_vault', { password: 'x' })).rejects.toBe('解密失败：密码错误');
  });

  it('calls the shell operations with the window label and their arguments', async () => {
    const shell = fakeShell();
    const client = await loadClient(shell);
    expect(client.WINDOW_LABEL).toBe('main');
    await client.writeClipboardText('secret');
    await client.revealInFolder('/b/vault-backup-1.dat');
    await client.windowOps.unmaximize();
    await client.windowOps.setSize(1080, 860);
    await client.windowOps.center();
    await client.windowOps.maximize();
    await client.windowOps.minimize();
    await client.windowOps.close();
    await client.windowOps.startDragging();
    expect(await client.saveFileDialog({ defaultPath: 'a.csv', filters: [{ name: 'CSV 文件', extensions: ['csv'] }] }))
      .toBe('/home/u/x.csv');
    expect(shell.calls).toEqual([
      ['clipboard.write_text', { text: 'secret' }],
      ['opener.reveal_item_in_dir', { paths: ['/b/vault-backup-1.dat'] }],
      ['window.unmaximize', { label: 'main' }],
      ['window.set_size', { label: 'main', value: { width: 1080, height: 860 } }],
      ['window.center', { label: 'main' }],
      ['window.maximize', { label: 'main' }],
      ['window.minimize', { label: 'main' }],
      ['window.close', { label: 'main' }],
      ['window.start_dragging', { label: 'main' }],
      ['dialog.save', { options: { defaultPath: 'a.csv', filters: [{ name: 'CSV 文件', extensions: ['csv'] }] } }],
    ]);
  });

  it('has no window handle when the bridge carries no window label', async () => {
    const shell = fakeShell();
    shell.metadata = {};
    const client = await loadClient(shell);
    expect(client.HAS_BRIDGE).toBe(true);
    expect(client.WINDOW_LABEL).toBeNull();
    await client.windowOps.close();
    expect(shell.calls).toEqual([]);
  });
});
