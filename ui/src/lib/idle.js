// Timings of the two timers that limit how long secrets stay exposed.

export const AUTO_LOCK_KEY = 'cindrel:auto-lock-minutes';
export const DEFAULT_AUTO_LOCK_MINUTES = 5;
export const AUTO_LOCK_CHOICES = [1, 5, 10, 30, 60, 120];
export const CLIPBOARD_CLEAR_MS = 30000;

// Browsers run a timer with a longer delay at once; an absurd stored minute count must not turn into
// an immediate lock.
const MAX_TIMER_MS = 2147483647;

/** Minutes from the stored text: a finite number above 0, else the default. */
export function parseAutoLockMinutes(text) {
  if (typeof text !== 'string') return DEFAULT_AUTO_LOCK_MINUTES;
  const trimmed = text.trim();
  if (trimmed === '') return DEFAULT_AUTO_LOCK_MINUTES;
  const n = Number(trimmed);
  return Number.isFinite(n) && n > 0 ? n : DEFAULT_AUTO_LOCK_MINUTES;
}

export function idleDelayMs(minutes) {
  return Math.min(minutes * 60000, MAX_TIMER_MS);
}
