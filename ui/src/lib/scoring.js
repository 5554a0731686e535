// Password strength: a 0-4 score, the rarity it proposes, and how the meters show it.

const WEAK_PREFIXES = ['1234', 'abcd', 'qwer', 'password'];

function isLineBreak(c) {
  return c === 0x0a || c === 0x0d || c === 0x2028 || c === 0x2029;
}

// Only ASCII letters fold: the prefix words are ASCII and nothing else may match them.
function asciiLower(text) {
  return text.replace(/[A-Z]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 32));
}

export function scorePassword(p) {
  const text = typeof p === 'string' ? p : '';
  if (text.length === 0) return 0;
  const n = text.length;
  let raw = 0;
  if (n >= 8) raw += 1;
  if (n >= 12) raw += 1;
  if (n >= 16) raw += 1;

  let lower = 0;
  let upper = 0;
  let digit = 0;
  let other = 0;
  let triple = false;
  for (let i = 0; i < n; i += 1) {
    const c = text.charCodeAt(i);
    if (c >= 0x61 && c <= 0x7a) lower = 1;
    else if (c >= 0x41 && c <= 0x5a) upper = 1;
    else if (c >= 0x30 && c <= 0x39) digit = 1;
    else other = 1;
    if (i >= 2 && !isLineBreak(c) && c === text.charCodeAt(i - 1) && c === text.charCodeAt(i - 2)) {
      triple = true;
    }
  }
  const classes = lower + upper + digit + other;
  if (classes >= 2) raw += 1;
  if (classes >= 3) raw += 1;
  if (classes >= 4) raw += 1;

  if (triple) raw -= 1;
  const head = asciiLower(text.slice(0, 8));
  if (WEAK_PREFIXES.some((w) => head.startsWith(w))) raw -= 2;

  if (raw <= 1) return 0;
  if (raw === 2) return 1;
  if (raw === 3) return 2;
  if (raw === 4) return 3;
  return 4;
}

export function tierForScore(score) {
  if (score >= 4) return 'S';
  if (score >= 3) return 'A';
  return 'B';
}

const LABELS = ['弱', '一般', '中等', '强', '极强'];

export function strengthLabel(score) {
  return Number.isInteger(score) && score >= 0 && score <= 4 ? LABELS[score] : '未知';
}

export const DIM_BAR_COLOR = 'rgba(255,255,255,0.08)';

export function strengthBarColor(n, score) {
  if (n > score) return DIM_BAR_COLOR;
  if (score <= 2) return 'var(--red)';
  if (score === 3) return 'var(--gold2)';
  return 'var(--green)';
}
