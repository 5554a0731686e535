// Interface preferences kept in the web view's local storage under "cindrel:" keys. Storage can be
// missing or refuse writes; preferences are never worth a crash.

export const FONT_SCALE_KEY = 'cindrel:font-scale';
export const WIN_SIZE_KEY = 'cindrel:win-size';

export const SIZE_CYCLE = ['sm', 'md', 'lg'];
export const SIZE_LABELS = { sm: '小', md: '中', lg: '大' };

/** Logical-pixel sizes of the window presets; "lg" means maximised. */
export const WINDOW_SIZE_PRESETS = {
  sm: { width: 410, height: 860 },
  md: { width: 1080, height: 860 },
  lg: null,
};

export const FONT_SCALES = SIZE_CYCLE.map((value) => ({ value, label: SIZE_LABELS[value] }));

export function readPref(key) {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writePref(key, value) {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // A full or disabled storage only costs the preference.
  }
}

/** The stored size ("sm", "md", "lg") under `key`; anything else means "sm". */
export function readSize(key) {
  const v = readPref(key);
  return SIZE_CYCLE.includes(v) ? v : 'sm';
}

export function nextSize(size) {
  const i = SIZE_CYCLE.indexOf(size);
  return SIZE_CYCLE[(i + 1) % SIZE_CYCLE.length];
}
