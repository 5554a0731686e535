import { describe, it, expect } from 'vitest';
import { daysSince, weakEntries, reusedEntries, staleEntries, healthReport } from '../../src/lib/health.js';

const NOW = Date.UTC(2024, 5, 1, 12, 0, 0);
const NOW_S = NOW / 1000;
const DAY = 86400;

const entry = (id, pass, strength = 4, updated_at = NOW_S) => ({ id, pass, strength, updated_at });
const ids = (list) => list.map((e) => e.id);

describe('daysSince', () => {
  it.each([
    [NOW_S, 0],
    [NOW_S - 90 * DAY, 90],
    [NOW_S - 90 * DAY + 3600, 89],
    [NOW_S + 1, -1],
    [0, Math.floor(NOW / 86400000)],
  ])('%i is %i days ago', (seconds, days) => {
    expect(daysSince(seconds, NOW)).toBe(days);
  });
});

describe('health lists', () => {
  it('weak means a stored strength of 2 or less', () => {
    const list = [entry(1, 'a', 0), entry(2, 'b', 2), entry(3, 'c', 3), entry(4, 'd', 4)];
    expect(ids(weakEntries(list))).toEqual([1, 2]);
  });

  it('lists every entry that shares a password, case sensitive', () => {
    const list = [entry(1, 'same'), entry(2, 'Same'), entry(3, 'same'), entry(4, 'x'), entry(5, 'same')];
    expect(ids(reusedEntries(list))).toEqual([1, 3, 5]);
    expect(reusedEntries([entry(1, 'Abc'), entry(2, 'abc')])).toEqual([]);
  });

  it('stale means 90 days or more, and a time of 0 is always stale', () => {
    const list = [
      entry(1, 'a', 4, NOW_S - 90 * DAY),
      entry(2, 'b', 4, NOW_S - 90 * DAY + 3600),
      entry(3, 'c', 4, 0),
      entry(4, 'd', 4, NOW_S + DAY),
    ];
    expect(ids(staleEntries(list, NOW))).toEqual([1, 3]);
  });
});

describe('healthReport cards', () => {
  const cards = (list) => healthReport(list, NOW).cards.map((c) => [c.label, c.count, c.width, c.color]);

  it('with no entries the first bar is full and the others empty', () => {
    expect(cards([])).toEqual([
      ['总条目', 0, '100%', 'var(--cyan2)'],
      ['弱密码', 0, '0%', 'var(--red)'],
      ['重复密码', 0, '0%', 'var(--gold2)'],
      ['90 天未更新', 0, '0%', 'var(--text2)'],
    ]);
  });

  it('writes shares with all their decimals', () => {
    const list = [entry(1, 'p', 2, 0), entry(2, 'p'), entry(3, 'q')];
    expect(cards(list)).toEqual([
      ['总条目', 3, '100%', 'var(--cyan2)'],
      ['弱密码', 1, '33.33333333333333%', 'var(--red)'],
      ['重复密码', 2, '66.66666666666666%', 'var(--gold2)'],
      ['90 天未更新', 1, '33.33333333333333%', 'var(--text2)'],
    ]);
  });
});
