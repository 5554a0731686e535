// Browser preview: answers the backend's commands from local storage when the page runs without the
// shell, so the whole interface can be tried in a plain browser. Nothing here is a real vault.

const KEY_PASSWORD = 'mock-vault:password';
const KEY_ENTRIES = 'mock-vault:entries';
const KEY_NEXT_ID = 'mock-vault:next-id';

const GENERATOR_ALPHABET = 'ABCDEFGHJKMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789!@#$%^&*';
const GENERATED_LENGTH = 18;
// 248 is the largest multiple of 62 that fits in a byte; bytes at or above it would favour the
// first characters of the alphabet.
const BYTE_LIMIT = 248;

// The master password never lies in storage as text: only a salted PBKDF2-SHA-256 verifier.
const VERIFIER_TAG = 'pbkdf2-sha256';
const VERIFIER_ITERATIONS = 310000;
const SALT_BYTES = 16;
const HASH_BITS = 256;

function storage() {
  return globalThis.localStorage;
}

function toBase64(bytes) {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

function fromBase64(text) {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i += 1) out[i] = s.charCodeAt(i);
  return out;
}

async function pbkdf2(password, salt, iterations) {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, [
    'deriveBits',
  ]);
  const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, key, HASH_BITS);
  return new Uint8Array(bits);
}

export async function makeVerifier(password) {
  const salt = crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  const hash = await pbkdf2(password, salt, VERIFIER_ITERATIONS);
  return [VERIFIER_TAG, VERIFIER_ITERATIONS, toBase64(salt), toBase64(hash)].join('$');
}

/** True only when `password` is a text that matches the stored verifier exactly. */
export async function matchesVerifier(password, verifier) {
  if (typeof password !== 'string' || typeof verifier !== 'string') return false;
  const parts = verifier.split('$');
  if (parts.length !== 4 || parts[0] !== VERIFIER_TAG) return false;
  const iterations = Number(parts[1]);
  if (!Number.isSafeInteger(iterations) || iterations < 1) return false;
  let salt;
  let expected;
  try {
    salt = fromBase64(parts[2]);
    expected = fromBase64(parts[3]);
  } catch {
    return false;
  }
  if (expected.length * 8 !== HASH_BITS) return false;
  const actual = await pbkdf2(password, salt, iterations);
  let diff = 0;
  for (let i = 0; i < actual.length; i += 1) diff |= actual[i] ^ expected[i];
  return diff === 0;
}

function readEntries() {
  const text = storage().getItem(KEY_ENTRIES);
  if (text === null) return [];
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

function writeEntries(list) {
  storage().setItem(KEY_ENTRIES, JSON.stringify(list));
}

function takeNextId(list) {
  const text = storage().getItem(KEY_NEXT_ID);
  let id = text === null ? 1 : parseInt(text, 10);
  if (!Number.isSafeInteger(id) || id < 1) {
    // A damaged counter must not hand out NaN or reuse an id: continue after the highest one held.
    id = list.reduce((max, e) => (Number.isSafeInteger(e?.id) && e.id > max ? e.id : max), 0) + 1;
  }
  storage().setItem(KEY_NEXT_ID, String(id + 1));
  return id;
}

function nowSeconds() {
  return Math.floor(Date.now() / 1000);
}

// Copies own members without ever touching a prototype (a member named "__proto__" stays a member).
function copyMembers(target, source, skip) {
  if (source === null || typeof source !== 'object') return target;
  for (const key of Object.keys(source)) {
    if (skip.includes(key)) continue;
    Object.defineProperty(target, key, { value: source[key], enumerable: true, writable: true, configurable: true });
  }
  return target;
}

function setMember(target, key, value) {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}

function isLongEnough(password) {
  return typeof password === 'string' && password.length >= 8;
}

export function generatePreviewPassword() {
  let out = '';
  const buf = new Uint8Array(32);
  while (out.length < GENERATED_LENGTH) {
    crypto.getRandomValues(buf);
    for (const b of buf) {
      if (b >= BYTE_LIMIT) continue;
      out += GENERATOR_ALPHABET[b % GENERATOR_ALPHABET.length];
      if (out.length === GENERATED_LENGTH) break;
    }
  }
  return out;
}

async function answer(name, args) {
  const a = args ?? {};
  const store = storage();
  switch (name) {
    case 'vault_exists':
      return store.getItem(KEY_PASSWORD) !== null;
    case 'setup_vault': {
      if (!isLongEnough(a.password)) throw '主密码至少需要 8 位';
      // Derive first, then check and store without yielding, so two quick set-ups cannot both pass.
      const verifier = await makeVerifier(a.password);
      if (store.getItem(KEY_PASSWORD) !== null) throw '保管库已存在，请直接解锁';
      store.setItem(KEY_PASSWORD, verifier);
      store.setItem(KEY_ENTRIES, '[]');
      store.setItem(KEY_NEXT_ID, '1');
      return [];
    }
    case 'unlock_vault': {
      const stored = store.getItem(KEY_PASSWORD);
      if (stored === null) throw '保管库尚未创建，请先设置主密码';
      if (!(await matchesVerifier(a.password, stored))) throw '密码错误，请重试';
      return readEntries();
    }
    case 'lock_vault':
      return null;
    case 'reset_vault':
      store.removeItem(KEY_PASSWORD);
      store.removeItem(KEY_ENTRIES);
      store.removeItem(KEY_NEXT_ID);
      return null;
    case 'get_entries':
      if (store.getItem(KEY_PASSWORD) === null) throw '保管库未解锁';
      return readEntries();
    case 'add_entry': {
      const list = readEntries();
      const entry = copyMembers({}, a.entry, ['id', 'updated_at']);
      setMember(entry, 'id', takeNextId(list));
      setMember(entry, 'updated_at', nowSeconds());
      list.push(entry);
      writeEntries(list);
      return entry;
    }
    case 'update_entry': {
      const list = readEntries();
      const found = list.find((e) => e !== null && typeof e === 'object' && e.id === a.id);
      if (!found) throw '条目不存在';
      copyMembers(found, a.entry, ['id']);
      setMember(found, 'updated_at', nowSeconds());
      writeEntries(list);
      return found;
    }
    case 'delete_entry':
      writeEntries(readEntries().filter((e) => !(e !== null && typeof e === 'object' && e.id === a.id)));
      return null;
    case 'generate_password':
      return generatePreviewPassword();
    case 'change_master_password': {
      const stored = store.getItem(KEY_PASSWORD);
      if (stored === null || !(await matchesVerifier(a.currentPassword, stored))) throw '当前密码错误';
      if (!isLongEnough(a.newPassword)) throw '新密码至少需要 8 位';
      store.setItem(KEY_PASSWORD, await makeVerifier(a.newPassword));
      return null;
    }
    case 'get_backup_dir':
      return '[mock] backups/';
    case 'export_vault_backup':
      return '[模拟模式，无法导出备份]';
    case 'list_vault_backups':
      return [];
    case 'restore_vault_backup':
      return null;
    case 'write_text_file':
      return null;
    default:
      throw `[mock] 未知命令: ${name}`;
  }
}

/** Answers one command like the backend would, from local storage; failures reject with text. */
export function mockInvoke(name, args) {
  return answer(name, args);
}
