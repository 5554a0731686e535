import { describe, it, expect, afterEach, vi } from 'vitest';
import { MemoryStorage } from './memoryStorage.js';

const UNREADABLE = '未知错误';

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

// A value that cannot be turned into text: its toString throws one that cannot either.
function unprintable() {
  return { toString() { throw { toString() { throw new Error('again'); } }; } };
}

// [command name, arguments] that fail in the preview when they are read, copied or serialised.
function hostileArgs() {
  const cyclic = { site: 'x' };
  cyclic.self = cyclic;
  const revoked = Proxy.revocable({}, {});
  revoked.revoke();
  return {
    'a name whose toString throws an unprintable value': [unprintable(), undefined],
    'a name whose Symbol.toPrimitive throws': [{ [Symbol.toPrimitive]() { throw unprintable(); } }, undefined],
    'a getter that throws an unprintable value': ['add_entry', { get entry() { throw unprintable(); } }],
    'a getter that throws an error': ['add_entry', { get entry() { throw new RangeError('no'); } }],
    'an entry whose member has a throwing toJSON': ['add_entry', { entry: { site: { toJSON() { throw unprintable(); } } } }],
    'a cyclic entry': ['add_entry', { entry: cyclic }],
    'an entry with a BigInt': ['add_entry', { entry: { n: 1n } }],
    'a revoked Proxy as arguments': ['unlock_vault', revoked.proxy],
    'a Proxy whose traps throw': ['unlock_vault', new Proxy({}, { get() { throw unprintable(); }, ownKeys() { throw unprintable(); } })],
  };
}

describe('invokeCommand never throws and fails with text', () => {
  // [case, what the bridge does, the text the page gets]
  const bridgeCases = [
    ['throws a string at once', () => { throw 'invalid bridge message'; }, 'invalid bridge message'],
    ['throws an error at once', () => { throw new TypeError('cyclic'); }, 'TypeError: cyclic'],
    ['throws an unprintable value at once', () => { throw unprintable(); }, UNREADABLE],
    ['rejects with an unprintable value', () => Promise.reject(unprintable()), UNREADABLE],
    ['rejects with an error', () => Promise.reject(new Error('gone')), 'Error: gone'],
    ['returns a thenable whose then throws', () => ({ get then() { throw unprintable(); } }), UNREADABLE],
  ];
  it.each(bridgeCases)('the bridge %s', async (_, invoke, text) => {
    const client = await loadClient({ invoke, metadata: { currentWindow: { label: 'main' } } });
    let pending;
    expect(() => { pending = client.invokeCommand('vault_exists'); }).not.toThrow();
    expect(pending).toBeInstanceOf(Promise);
    await expect(pending).rejects.toBe(text);
  });

  it.each(Object.keys(hostileArgs()))('the preview with %s', async (label) => {
    vi.stubGlobal('localStorage', new MemoryStorage({ 'mock-vault:password': 'x' }));
    const client = await loadClient();
    const [name, args] = hostileArgs()[label];
    let pending;
    expect(() => { pending = client.invokeCommand(name, args); }).not.toThrow();
    expect(pending).toBeInstanceOf(Promise);
    const reason = await pending.then(() => 'resolved', (e) => e);
    expect(typeof reason).toBe('string');
    expect(reason).not.toBe('resolved');
  });

  it('keeps a readable failure\'s own text and a success\'s value', async () => {
    vi.stubGlobal('localStorage', new MemoryStorage());
    const client = await loadClient();
    await expect(client.invokeCommand('add_entry', { entry: { n: 1n } })).rejects.toMatch(/^TypeError: .*BigInt/);
    await expect(client.invokeCommand('add_entry', { get entry() { throw unprintable(); } })).rejects.toBe(UNREADABLE);
    expect(await client.invokeCommand('vault_exists')).toBe(false);
  });
});

