// What the page makes of a typed site: the stored domain and the name shown for it.

const SCHEMES = ['http://', 'https://'];

export function normalizeSite(text) {
  let s = (typeof text === 'string' ? text : '').trim();
  const head = s.slice(0, 8).replace(/[A-Z]/g, (c) => c.toLowerCase());
  const scheme = SCHEMES.find((p) => head.startsWith(p));
  if (scheme) s = s.slice(scheme.length);
  const slash = s.indexOf('/');
  return slash === -1 ? s : s.slice(0, slash);
}

export const UNNAMED_ENTRY = '未命名条目';

export function displayNameForSite(text) {
  return normalizeSite(text) || UNNAMED_ENTRY;
}
