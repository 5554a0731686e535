// The pool's derived values: masked passwords, dates, group pills and their click counts, filtering.

export const ALL_GROUPS = '全部';
export const GROUP_CLICKS_KEY = 'cindrel:group-clicks';

export function maskPassword(text) {
  const length = typeof text === 'string' ? text.length : 0;
  return '•'.repeat(Math.max(8, length));
}

export const UNKNOWN_TIME = '未知时间';

const DATE_PARTS = {
  year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
};
// Building a formatter costs far more than using one, and the health check formats thousands of dates.
let sharedFormat = null;

function readParts(format, date) {
  const parts = {};
  for (const { type, value } of format.formatToParts(date)) parts[type] = value;
  return parts;
}

const sameAsLocal = (p, date) => Number(p.year) === date.getFullYear() && Number(p.month) === date.getMonth() + 1
  && Number(p.day) === date.getDate() && Number(p.hour) === date.getHours() && Number(p.minute) === date.getMinutes();

export function formatTimestamp(seconds) {
  if (!seconds) return UNKNOWN_TIME;
  const date = new Date(Number(seconds) * 1000);
  // A value outside the range of dates would make the formatter throw during rendering.
  if (Number.isNaN(date.getTime())) return UNKNOWN_TIME;
  sharedFormat ??= new Intl.DateTimeFormat('zh-CN', DATE_PARTS);
  let p = readParts(sharedFormat, date);
  // A formatter keeps the time zone it was built in. When its reading differs from the date's local
  // time, the computer's zone may have changed since: read it again with a formatter built now.
  if (!sameAsLocal(p, date)) {
    sharedFormat = new Intl.DateTimeFormat('zh-CN', DATE_PARTS);
    p = readParts(sharedFormat, date);
  }
  return `${p.year}/${p.month}/${p.day} ${p.hour}:${p.minute}`;
}

// Click counts live in a map without a prototype, so a group called "__proto__" or
// "constructor" is counted like any other name.
export function parseGroupClicks(text) {
  const clicks = Object.create(null);
  if (typeof text !== 'string') return clicks;
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    return clicks;
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return clicks;
  for (const [name, count] of Object.entries(parsed)) {
    if (typeof count === 'number' && Number.isFinite(count)) clicks[name] = count;
  }
  return clicks;
}

export function clickCount(clicks, name) {
  return Object.hasOwn(clicks, name) ? clicks[name] : 0;
}

// Returns a new map with the group's count raised by one; "全部" is never counted.
export function countGroupClick(clicks, name) {
  const next = Object.assign(Object.create(null), clicks);
  if (name !== ALL_GROUPS) next[name] = clickCount(clicks, name) + 1;
  return next;
}

export function distinctGroups(entries) {
  const seen = new Set();
  for (const e of entries) {
    if (e.group) seen.add(e.group);
  }
  return [...seen];
}

// The pill order fixed at each set-up or unlock: most clicked first, ties in order of appearance.
export function orderGroups(entries, clicks) {
  return distinctGroups(entries)
    .map((name, index) => ({ name, index, count: clickCount(clicks, name) }))
    .sort((a, b) => b.count - a.count || a.index - b.index)
    .map((g) => g.name);
}

export function groupPills(entries, groupOrder) {
  const present = distinctGroups(entries);
  const presentSet = new Set(present);
  const ordered = groupOrder.filter((g) => presentSet.has(g));
  const orderedSet = new Set(ordered);
  return [ALL_GROUPS, ...ordered, ...present.filter((g) => !orderedSet.has(g))];
}

// Entries are never changed in place (an edit replaces the object), so each one's text is built once,
// and each list's texts are gathered once, so a keystroke is a plain scan over strings.
const searchTexts = new WeakMap();
const listTexts = new WeakMap();

function searchableText(e) {
  let text = searchTexts.get(e);
  if (text === undefined) {
    text = [e.name, e.domain, e.user, e.note, e.group].filter((t) => t).join(' ').toLowerCase();
    searchTexts.set(e, text);
  }
  return text;
}

function textsOf(entries) {
  let texts = listTexts.get(entries);
  if (texts === undefined) {
    texts = entries.map(searchableText);
    listTexts.set(entries, texts);
  }
  return texts;
}

export function visibleEntries(entries, activeGroup, searchText) {
  const query = searchText.trim().toLowerCase();
  const anyGroup = activeGroup === ALL_GROUPS;
  const texts = query === '' ? null : textsOf(entries);
  const out = [];
  for (let i = 0; i < entries.length; i += 1) {
    const e = entries[i];
    if ((anyGroup || (e.group ?? '') === activeGroup) && (texts === null || texts[i].includes(query))) out.push(e);
  }
  return out;
}
