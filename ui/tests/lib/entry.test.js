import { describe, it, expect } from 'vitest';
import {
  buildEntry, groupSuggestions, rarityBadge, formPasswordValue, PASSWORD_PLACEHOLDER,
  RARITY_BADGES, RARITY_HINTS,
} from '../../src/lib/entry.js';
import { scorePassword } from '../../src/lib/scoring.js';

describe('buildEntry', () => {
  it('derives the presentation fields and trims user, group and note but not the password', () => {
    const e = buildEntry(' https://github.com/login ', '  octo \t', ' p w ', '  工作 ', '\n 第一行\n第二行 \n', '');
    expect(Object.keys(e)).toEqual(
      ['icon', 'bg', 'fg', 'name', 'domain', 'user', 'pass', 'strength', 'rarity', 'note', 'group'],
    );
    expect(e).toEqual({
      icon: 'G', bg: '#101827', fg: '#38bdf8', name: 'github.com', domain: 'github.com',
      user: 'octo', pass: ' p w ', strength: scorePassword(' p w '), rarity: 'B',
      note: '第一行\n第二行', group: '工作',
    });
  });

  it.each([
    ['empty', '', ''],
    ['blank', '  \u3000', '\n\t '],
  ])('leaves out the note and group keys when they are %s', (_, group, note) => {
    const e = buildEntry('x.com', 'me', 'pw', group, note, 'A');
    expect('note' in e).toBe(false);
    expect('group' in e).toBe(false);
  });

  it.each([
    ['Xk7m!q2wRt9z#vB4', '', 'S'],
    ['Xk7mPq2wRt9z', '', 'A'],
    ['abc', '', 'B'],
    ['abc', 'S', 'S'],
    ['Xk7m!q2wRt9z#vB4', 'B', 'B'],
  ])('password %j with rarity %j is stored as %s', (pass, rarity, stored) => {
    expect(buildEntry('x.com', 'me', pass, '', '', rarity).rarity).toBe(stored);
  });
});

describe('form helpers', () => {
  it('treats the placeholder as no password', () => {
    expect(formPasswordValue(PASSWORD_PLACEHOLDER)).toBe('');
    expect(formPasswordValue('secret')).toBe('secret');
  });

  it('names badges and hints for each rarity only', () => {
    expect(['S', 'A', 'B', 'C', '', 'toString'].map(rarityBadge)).toEqual(['S 级', 'A 级', 'B 级', '', '', '']);
    expect(RARITY_BADGES.A).toBe('A 级');
    expect(RARITY_HINTS.B).toBe('B 级：普通账号，适合论坛、临时服务或低风险站点。');
  });

  it.each([
    ['', []],
    ['  ', []],
    ['工', ['工作', '工作室']],
    ['工作', ['工作室']],
    ['so', ['Social']],
    [' so', []],
  ])('suggestions for %j', (typed, expected) => {
    expect(groupSuggestions(['工作', 'Social', '工作室', '金融'], typed)).toEqual(expected);
  });
});
