import { describe, it, expect, afterEach, vi } from 'vitest';
import { readSize, nextSize, writePref, readPref } from '../src/lib/prefs.js';
import { parseAutoLockMinutes, idleDelayMs } from '../src/lib/idle.js';
import { isPlainEnter, isLockShortcut } from '../src/lib/keys.js';
import { MemoryStorage } from './memoryStorage.js';

afterEach(() => vi.unstubAllGlobals());

describe('auto-lock minutes', () => {
  it.each([
    [null, 5], ['', 5], ['   ', 5], ['0', 5], ['-3', 5], ['abc', 5], ['Infinity', 5], ['NaN', 5],
    ['10', 10], [' 10 ', 10], ['2.5', 2.5], ['120', 120],
  ])('stored %j gives %d', (text, minutes) => {
    expect(parseAutoLockMinutes(text)).toBe(minutes);
  });

  it('turns minutes into a delay a browser timer can hold', () => {
    expect(idleDelayMs(5)).toBe(300000);
    expect(idleDelayMs(2.5)).toBe(150000);
    // Beyond about 24.8 days a timer would fire at once; the delay is capped instead.
    expect(idleDelayMs(1e9)).toBe(2147483647);
  });
});

describe('size preferences', () => {
  it.each([['sm', 'sm'], ['md', 'md'], ['lg', 'lg'], ['xl', 'sm'], ['', 'sm'], [null, 'sm'], ['LG', 'sm']])(
    'stored %j reads as %j',
    (stored, size) => {
      vi.stubGlobal('localStorage', new MemoryStorage(stored === null ? {} : { k: stored }));
      expect(readSize('k')).toBe(size);
    },
  );

  it('cycles sm, md, lg and back', () => {
    expect(['sm', 'md', 'lg'].map(nextSize)).toEqual(['md', 'lg', 'sm']);
  });

  it('survives a storage that refuses to read or write', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => { throw new Error('denied'); },
      setItem: () => { throw new Error('denied'); },
    });
    expect(readPref('k')).toBeNull();
    expect(() => writePref('k', 'v')).not.toThrow();
    expect(readSize('k')).toBe('sm');
  });
});

describe('key rules', () => {
  it('ignores Enter that only confirms a composition', () => {
    expect(isPlainEnter({ key: 'Enter', nativeEvent: { isComposing: false, keyCode: 13 } })).toBe(true);
    expect(isPlainEnter({ key: 'Enter', nativeEvent: { isComposing: true, keyCode: 13 } })).toBe(false);
    expect(isPlainEnter({ key: 'Enter', nativeEvent: { isComposing: false, keyCode: 229 } })).toBe(false);
    expect(isPlainEnter({ key: 'a', nativeEvent: {} })).toBe(false);
  });

  it('knows the lock shortcut in either case and with either modifier', () => {
    expect(isLockShortcut({ key: 'l', ctrlKey: true })).toBe(true);
    expect(isLockShortcut({ key: 'L', ctrlKey: true, shiftKey: true })).toBe(true);
    expect(isLockShortcut({ key: 'l', metaKey: true })).toBe(true);
    expect(isLockShortcut({ key: 'l' })).toBe(false);
    expect(isLockShortcut({ key: 'k', ctrlKey: true })).toBe(false);
  });
});
