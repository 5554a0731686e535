import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest';
import { mockInvoke, matchesVerifier } from '../src/preview.js';
import { MemoryStorage } from './memoryStorage.js';

let store;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const outcome = (p) => p.then((value) => ({ value }), (error) => ({ error }));

async function setUp(password = 'correct horse') {
  await mockInvoke('setup_vault', { password });
}

describe('mockInvoke commands and messages', () => {
  // [name, args, prepare, expected outcome]
  const cases = [
    ['vault_exists on empty storage', 'vault_exists', undefined, null, { value: false }],
    ['vault_exists after set-up', 'vault_exists', undefined, setUp, { value: true }],
    ['setup_vault without password', 'setup_vault', undefined, null, { error: '主密码至少需要 8 位' }],
    ['setup_vault with empty password', 'setup_vault', { password: '' }, null, { error: '主密码至少需要 8 位' }],
    ['setup_vault with 7 characters', 'setup_vault', { password: '1234567' }, null, { error: '主密码至少需要 8 位' }],
    ['setup_vault with four Chinese characters (12 bytes)', 'setup_vault', { password: '主密码短' }, null,
      { error: '主密码至少需要 8 位' }],
    ['setup_vault when a vault exists (length checked first)', 'setup_vault', { password: 'short' }, setUp,
      { error: '主密码至少需要 8 位' }],
    ['setup_vault when a vault exists', 'setup_vault', { password: '12345678' }, setUp,
      { error: '保管库已存在，请直接解锁' }],
    ['setup_vault succeeds', 'setup_vault', { password: '12345678' }, null, { value: [] }],
    ['unlock_vault without a vault', 'unlock_vault', { password: 'whatever1' }, null,
      { error: '保管库尚未创建，请先设置主密码' }],
    ['unlock_vault with a short wrong password', 'unlock_vault', { password: 'abc' }, setUp, { error: '密码错误，请重试' }],
    ['unlock_vault without password', 'unlock_vault', {}, setUp, { error: '密码错误，请重试' }],
    ['unlock_vault with padded password', 'unlock_vault', { password: ' correct horse' }, setUp,
      { error: '密码错误，请重试' }],
    ['unlock_vault succeeds', 'unlock_vault', { password: 'correct horse' }, setUp, { value: [] }],
    ['lock_vault', 'lock_vault', undefined, null, { value: null }],
    ['get_entries without a vault', 'get_entries', undefined, null, { error: '保管库未解锁' }],
    ['get_entries with a vault', 'get_entries', undefined, setUp, { value: [] }],
    ['update_entry of a missing id', 'update_entry', { id: 9, entry: { name: 'x' } }, setUp, { error: '条目不存在' }],
    ['delete_entry of a missing id', 'delete_entry', { id: 9 }, setUp, { value: null }],
    ['change_master_password without a vault', 'change_master_password',
      { currentPassword: '', newPassword: 'longenough' }, null, { error: '当前密码错误' }],
    ['change_master_password with a wrong current password (checked first)', 'change_master_password',
      { currentPassword: 'nope', newPassword: 'x' }, setUp, { error: '当前密码错误' }],
    ['change_master_password with a short new password', 'change_master_password',
      { currentPassword: 'correct horse', newPassword: '1234567' }, setUp, { error: '新密码至少需要 8 位' }],
    ['change_master_password succeeds', 'change_master_password',
      { currentPassword: 'correct horse', newPassword: 'battery staple' }, setUp, { value: null }],
    ['get_backup_dir', 'get_backup_dir', undefined, null, { value: '[mock] backups/' }],
    ['export_vault_backup', 'export_vault_backup', undefined, null, { value: '[模拟模式，无法导出备份]' }],
    ['list_vault_backups', 'list_vault_backups', undefined, null, { value: [] }],
    ['restore_vault_backup', 'restore_vault_backup', { backupPath: '/x.dat' }, null, { value: null }],
    ['write_text_file', 'write_text_file', { path: '/x.csv', content: 'a' }, null, { value: null }],
    ['reset_vault', 'reset_vault', undefined, setUp, { value: null }],
    ['an unknown name', 'get_secrets', undefined, null, { error: '[mock] 未知命令: get_secrets' }],
  ];

  it.each(cases)('%s', async (_label, name, args, prepare, expected) => {
    if (prepare) await prepare();
    expect(await outcome(mockInvoke(name, args))).toEqual(expected);
  });
});

describe('preview storage', () => {
  it('keeps only a salted verifier of the master password', async () => {
    await setUp('correct horse');
    const stored = store.getItem('mock-vault:password');
    expect(stored).not.toContain('correct horse');
    expect(stored).toMatch(/^pbkdf2-sha256\$310000\$[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+$/);
    expect(await matchesVerifier('correct horse', stored)).toBe(true);
    expect(await matchesVerifier('correct horsE', stored)).toBe(false);
    // The same password set up again gets another salt.
    await mockInvoke('reset_vault');
    await setUp('correct horse');
    expect(store.getItem('mock-vault:password')).not.toBe(stored);
  });

  it('writes the initial list and counter at set-up and removes all three keys at reset', async () => {
    await setUp();
    expect(store.getItem('mock-vault:entries')).toBe('[]');
    expect(store.getItem('mock-vault:next-id')).toBe('1');
    store.setItem('cindrel:font-scale', 'lg');
    await mockInvoke('reset_vault');
    expect(store.dump()).toEqual({ 'cindrel:font-scale': 'lg' });
  });

  it('unlocks with the new password after a change, not the old one', async () => {
    await setUp('first password');
    await mockInvoke('change_master_password', { currentPassword: 'first password', newPassword: 'second password' });
    expect(await outcome(mockInvoke('unlock_vault', { password: 'first password' }))).toEqual({ error: '密码错误，请重试' });
    expect(await outcome(mockInvoke('unlock_vault', { password: 'second password' }))).toEqual({ value: [] });
  });

  it('treats a stored verifier it cannot read as a wrong password, never as a match', async () => {
    store.setItem('mock-vault:password', 'hunter22');
    expect(await outcome(mockInvoke('unlock_vault', { password: 'hunter22' }))).toEqual({ error: '密码错误，请重试' });
  });

  it('numbers entries from the counter, appends them and stamps them', async () => {
    await setUp();
    vi.spyOn(Date, 'now').mockReturnValue(1700000000999);
    const a = await mockInvoke('add_entry', { entry: { name: 'A', group: null, id: 77, updated_at: 5 } });
    const b = await mockInvoke('add_entry', { entry: { name: 'B' } });
    expect(a).toEqual({ name: 'A', group: null, id: 1, updated_at: 1700000000 });
    expect(Object.keys(a)).toEqual(['name', 'group', 'id', 'updated_at']);
    expect(b.id).toBe(2);
    expect(store.getItem('mock-vault:next-id')).toBe('3');
    expect(JSON.parse(store.getItem('mock-vault:entries')).map((e) => e.name)).toEqual(['A', 'B']);
  });

  it('starts at id 1 when the counter is missing', async () => {
    expect((await mockInvoke('add_entry', { entry: {} })).id).toBe(1);
    expect(store.getItem('mock-vault:next-id')).toBe('2');
  });

  it('continues after the highest id when the counter is damaged', async () => {
    store.setItem('mock-vault:entries', JSON.stringify([{ id: 4 }, { id: 9 }]));
    store.setItem('mock-vault:next-id', 'garbage');
    expect((await mockInvoke('add_entry', { entry: {} })).id).toBe(10);
    expect(store.getItem('mock-vault:next-id')).toBe('11');
  });

  it.each([['not json', '{oops'], ['null', 'null'], ['an object', '{"a":1}']])(
    'reads an entry list that is %s as empty',
    async (_label, text) => {
      await setUp();
      store.setItem('mock-vault:entries', text);
      expect(await mockInvoke('unlock_vault', { password: 'correct horse' })).toEqual([]);
      expect(await mockInvoke('get_entries')).toEqual([]);
    },
  );

  it('updates the first entry with the same id and type, keeping its id', async () => {
    store.setItem('mock-vault:entries', JSON.stringify([
      { name: 'str', id: '1', updated_at: 1 },
      { name: 'one', note: 'n', id: 1, updated_at: 1 },
      { name: 'dup', id: 1, updated_at: 1 },
    ]));
    vi.spyOn(Date, 'now').mockReturnValue(2000000000000);
    const changed = await mockInvoke('update_entry', { id: 1, entry: { name: 'ONE', id: 99, extra: true } });
    expect(changed).toEqual({ name: 'ONE', note: 'n', id: 1, updated_at: 2000000000, extra: true });
    const list = JSON.parse(store.getItem('mock-vault:entries'));
    expect(list.map((e) => e.name)).toEqual(['str', 'ONE', 'dup']);
  });

  it('deletes every entry with the id', async () => {
    store.setItem('mock-vault:entries', JSON.stringify([{ id: 1 }, { id: 2 }, { id: 1 }]));
    await mockInvoke('delete_entry', { id: 1 });
    expect(JSON.parse(store.getItem('mock-vault:entries'))).toEqual([{ id: 2 }]);
  });

  it('keeps a member named __proto__ as a member', async () => {
    const entry = JSON.parse('{"name":"x","__proto__":{"polluted":true}}');
    const added = await mockInvoke('add_entry', { entry });
    expect(Object.getPrototypeOf(added)).toBe(Object.prototype);
    expect(JSON.parse(store.getItem('mock-vault:entries'))[0]).toHaveProperty('name', 'x');
    expect({}.polluted).toBeUndefined();
  });

  it('rejects instead of throwing when storage fails', async () => {
    vi.stubGlobal('localStorage', {
      getItem: () => null,
      setItem: () => { throw new Error('QuotaExceededError'); },
      removeItem: () => {},
    });
    const r = await outcome(mockInvoke('add_entry', { entry: {} }));
    expect(String(r.error)).toContain('QuotaExceededError');
  });
});

describe('preview password generator', () => {
  const ALPHABET = 'ABCDEFGHJKMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789!@#$%^&*';

  it('gives 18 characters of the generator alphabet', async () => {
    for (let i = 0; i < 50; i += 1) {
      const p = await mockInvoke('generate_password');
      expect(p).toHaveLength(18);
      for (const ch of p) expect(ALPHABET).toContain(ch);
    }
  });

  it('skips bytes of 248 and above instead of folding them onto the alphabet', async () => {
    // 248..255 would map onto the first eight characters; 0..17 map to 'A'..'T' minus skipped letters.
    const bytes = [248, 255, 250, ...Array.from({ length: 18 }, (_, i) => i), ...Array(11).fill(0)];
    vi.spyOn(crypto, 'getRandomValues').mockImplementation((buf) => {
      buf.set(bytes.slice(0, buf.length));
      return buf;
    });
    expect(await mockInvoke('generate_password')).toBe(ALPHABET.slice(0, 18));
  });
});
