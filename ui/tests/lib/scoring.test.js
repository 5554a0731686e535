import { describe, it, expect } from 'vitest';
import { scorePassword, tierForScore, strengthLabel, strengthBarColor } from '../../src/lib/scoring.js';

describe('scorePassword', () => {
  it.each([
    ['empty', '', 0],
    ['eight lower-case letters', 'xkcdmnop', 0],
    ['eight lower-case letters and a digit', 'xkcdmnop1', 1],
    ['seven characters of all four classes', 'Ab3!xyz', 2],
    ['twelve characters of three classes', 'Xk7mPq2wRt9z', 3],
    ['sixteen characters of all four classes', 'Xk7m!q2wRt9z#vB4', 4],
    ['sixteen characters of all four classes starting with "Password"', 'Password7!xYz#42', 3],
    ['the prefix rule ignores ASCII case', 'PaSsWoRd7!xYz#42', 3],
    ['a prefix later in the text does not count', 'x1234567!XYZ#abc', 4],
    ['only "1234"', '1234', 0],
    ['only "abcd"', 'abcd', 0],
    ['only "QWER"', 'QWER', 0],
    ['only "password"', 'password', 0],
    ['a triple costs one point', 'Xk7mPq2wRttt', 2],
    ['a triple of line feeds does not count', 'Xk7mPq2wR\n\n\n', 4],
    ['a triple of carriage returns does not count', 'Xk7mPq2wR\r\r\r', 4],
    ['a triple of U+2028 or U+2029 does not count', 'Xk7mPq2w\u2028\u2028\u2028\u2029\u2029\u2029', 4],
    ['repeated characters outside the BMP are no triple of code units', 'Xk7mPq2w😀😀😀', 4],
    ['lengths count UTF-16 code units', 'Ab1😀😁😂', 3],
  ])('%s', (_, password, score) => {
    expect(scorePassword(password)).toBe(score);
  });
});

describe('tierForScore, strengthLabel, strengthBarColor', () => {
  it.each([
    [0, 'B', '弱'],
    [1, 'B', '一般'],
    [2, 'B', '中等'],
    [3, 'A', '强'],
    [4, 'S', '极强'],
  ])('score %i proposes %s and reads %s', (score, tier, label) => {
    expect(tierForScore(score)).toBe(tier);
    expect(strengthLabel(score)).toBe(label);
  });

  it.each([5, -1, '2', undefined, 1.5])('label of %s is 未知', (score) => {
    expect(strengthLabel(score)).toBe('未知');
  });

  const dim = 'rgba(255,255,255,0.08)';
  it.each([
    [0, [dim, dim, dim, dim]],
    [1, ['var(--red)', dim, dim, dim]],
    [2, ['var(--red)', 'var(--red)', dim, dim]],
    [3, ['var(--gold2)', 'var(--gold2)', 'var(--gold2)', dim]],
    [4, ['var(--green)', 'var(--green)', 'var(--green)', 'var(--green)']],
  ])('meter for score %i', (score, colours) => {
    expect([1, 2, 3, 4].map((n) => strengthBarColor(n, score))).toEqual(colours);
  });
});
