// The health check's lists and summary figures, over the whole entry list.

const DAY_MS = 86400000;
export const STALE_DAYS = 90;

export function daysSince(seconds, nowMs = Date.now()) {
  return Math.floor((nowMs - seconds * 1000) / DAY_MS);
}

export function weakEntries(entries) {
  return entries.filter((e) => e.strength <= 2);
}

// Every entry whose password (case included) is shared with at least one other entry.
export function reusedEntries(entries) {
  const uses = new Map();
  for (const e of entries) uses.set(e.pass, (uses.get(e.pass) ?? 0) + 1);
  return entries.filter((e) => uses.get(e.pass) > 1);
}

export function staleEntries(entries, nowMs = Date.now()) {
  return entries.filter((e) => daysSince(e.updated_at, nowMs) >= STALE_DAYS);
}

export function shareWidth(count, total) {
  return `${Math.min(100, (count / Math.max(total, 1)) * 100)}%`;
}

export function healthReport(entries, nowMs = Date.now()) {
  const weak = weakEntries(entries);
  const reused = reusedEntries(entries);
  const stale = staleEntries(entries, nowMs);
  const total = entries.length;
  return {
    weak,
    reused,
    stale,
    cards: [
      { label: '总条目', count: total, width: '100%', color: 'var(--cyan2)' },
      { label: '弱密码', count: weak.length, width: shareWidth(weak.length, total), color: 'var(--red)' },
      { label: '重复密码', count: reused.length, width: shareWidth(reused.length, total), color: 'var(--gold2)' },
      { label: '90 天未更新', count: stale.length, width: shareWidth(stale.length, total), color: 'var(--text2)' },
    ],
  };
}
