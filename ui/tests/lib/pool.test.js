import { describe, it, expect, beforeAll, afterAll } from 'vitest';
import {
  maskPassword, formatTimestamp, groupPills, orderGroups, visibleEntries,
  parseGroupClicks, countGroupClick, clickCount,
} from '../../src/lib/pool.js';

describe('maskPassword', () => {
  it.each([
    ['', 8],
    ['abc', 8],
    ['abcdefghijkl', 12],
    ['😀😀😀😀😀', 10],
  ])('%j gives %i bullets', (pass, n) => {
    expect(maskPassword(pass)).toBe('\u2022'.repeat(n));
  });
});

describe('formatTimestamp', () => {
  let savedTz;
  beforeAll(() => { savedTz = process.env.TZ; });
  afterAll(() => {
    if (savedTz === undefined) delete process.env.TZ;
    else process.env.TZ = savedTz;
  });

  it.each([
    ['UTC', 1700000000, '2023/11/14 22:13'],
    ['UTC', 1700006400, '2023/11/15 00:00'],
    ['Asia/Shanghai', 1700000000, '2023/11/15 06:13'],
    ['America/New_York', 1700000000, '2023/11/14 17:13'],
    ['UTC', 1, '1970/01/01 00:00'],
  ])('in %s, %i reads %s', (tz, seconds, text) => {
    process.env.TZ = tz;
    expect(formatTimestamp(seconds)).toBe(text);
  });

  // The shared formatter gives what a formatter built for the call in the current zone gives, across
  // zone changes, far from 1970 and at the ends of the range of dates.
  it.each([
    ['Asia/Shanghai', -2208988800], ['Europe/London', -62135596800], ['America/St_Johns', 1710054000],
    ['Asia/Kolkata', 8.64e12], ['America/Los_Angeles', -8.64e12], ['Pacific/Kiritimati', 253402300799],
  ])('in %s, %i reads as a fresh formatter reads it', (tz, seconds) => {
    process.env.TZ = tz;
    const parts = Object.fromEntries(new Intl.DateTimeFormat('zh-CN', {
      year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
    }).formatToParts(new Date(seconds * 1000)).map((p) => [p.type, p.value]));
    expect(formatTimestamp(seconds)).toBe(`${parts.year}/${parts.month}/${parts.day} ${parts.hour}:${parts.minute}`);
  });

  it.each([0, undefined, null, 1e16])('%s reads 未知时间', (seconds) => {
    expect(formatTimestamp(seconds)).toBe('未知时间');
  });
});

const g = (group) => ({ group });

describe('group order and pills', () => {
  const list = [g('工作'), g(null), g('社交'), g(''), g('金融'), g('工作'), g('游戏')];

  it.each([
    ['no counts keep first appearance', {}, ['工作', '社交', '金融', '游戏']],
    ['the most clicked first', { 社交: 3, 金融: 5 }, ['金融', '社交', '工作', '游戏']],
    ['equal counts stay stable', { 游戏: 2, 社交: 2 }, ['社交', '游戏', '工作', '金融']],
    ['counts of absent groups are ignored', { 旧: 9, 游戏: 1 }, ['游戏', '工作', '社交', '金融']],
  ])('%s', (_, clicks, order) => {
    expect(orderGroups(list, parseGroupClicks(JSON.stringify(clicks)))).toEqual(order);
  });

  it.each([
    ['the stored order', ['金融', '工作', '社交', '游戏'], list, ['全部', '金融', '工作', '社交', '游戏']],
    ['groups gone since are dropped', ['金融', '工作'], [g('工作')], ['全部', '工作']],
    ['new groups come after the stored ones, by first appearance',
      ['金融', '工作'], [g('新'), g('工作'), g('另'), g('金融')], ['全部', '金融', '工作', '新', '另']],
    ['an empty vault', [], [], ['全部']],
  ])('pills: %s', (_, order, entries, pills) => {
    expect(groupPills(entries, order)).toEqual(pills);
  });
});

describe('group click counts', () => {
  it.each([
    [null, {}],
    ['not json', {}],
    ['[3]', {}],
    ['null', {}],
    ['7', {}],
    ['{"a":2,"b":"x","c":null}', { a: 2 }],
  ])('stored %j reads as %j', (text, expected) => {
    expect({ ...parseGroupClicks(text) }).toEqual(expected);
  });

  it('counts names that Object.prototype carries like any other', () => {
    let clicks = parseGroupClicks('{"__proto__":2}');
    expect(clickCount(clicks, '__proto__')).toBe(2);
    expect(clickCount(clicks, 'constructor')).toBe(0);
    clicks = countGroupClick(countGroupClick(clicks, '__proto__'), 'constructor');
    expect(clickCount(clicks, '__proto__')).toBe(3);
    expect(clickCount(clicks, 'constructor')).toBe(1);
    expect(JSON.parse(JSON.stringify(clicks))).toEqual(JSON.parse('{"__proto__":3,"constructor":1}'));
    expect(orderGroups([g('toString'), g('constructor'), g('__proto__')], clicks))
      .toEqual(['__proto__', 'constructor', 'toString']);
  });

  it('never counts 全部 and leaves the given map alone', () => {
    const before = parseGroupClicks('{"a":1}');
    const after = countGroupClick(before, '全部');
    expect({ ...after }).toEqual({ a: 1 });
    expect({ ...countGroupClick(before, 'a') }).toEqual({ a: 2 });
    expect({ ...before }).toEqual({ a: 1 });
  });
});

describe('visibleEntries', () => {
  const gh = { id: 1, name: 'github.com', domain: 'github.com', user: 'octo', pass: 'secretpw', note: '', group: '工作' };
  const bank = { id: 2, name: 'Bank', domain: '', user: 'me', pass: 'octo', note: 'PIN 在抽屉', group: null };
  const mail = { id: 3, name: 'mail', domain: 'mail.com', user: '', pass: 'x', note: null, group: '个人' };
  const list = [gh, bank, mail];
  const ids = (r) => r.map((e) => e.id);

  it.each([
    ['an empty query lists everything', '全部', '', [1, 2, 3]],
    ['spaces only list everything', '全部', '   ', [1, 2, 3]],
    ['capitals find lower case', '全部', 'GIT', [1]],
    ['the query may run from the domain into the user', '全部', 'hub.com octo', [1]],
    ['empty fields leave no gap', '全部', 'bank me pin', [2]],
    ['the note is searched', '全部', '抽屉', [2]],
    ['the group is searched', '全部', '个人', [3]],
    ['the password is never searched', '全部', 'secretpw', []],
    ['a pill narrows by exact group', '工作', '', [1]],
    ['group names are case sensitive', 'social', '', []],
    ['pill and search together', '个人', 'git', []],
  ])('%s', (_, group, query, expected) => {
    expect(ids(visibleEntries(list, group, query))).toEqual(expected);
  });
});
