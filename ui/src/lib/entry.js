// The entry the form submits, and the form's fixed texts.
import { scorePassword, tierForScore } from './scoring.js';
import { normalizeSite, displayNameForSite } from './site.js';
import { brandStyleForSite } from './brand.js';

// Doubles as the marker for "no password yet": a typed password equal to it counts as none.
export const PASSWORD_PLACEHOLDER = '点击右侧按钮生成强密码';

export const RARITY_BADGES = { S: 'S 级', A: 'A 级', B: 'B 级' };

export const RARITY_HINTS = {
  S: 'S 级：最高优先级，适合主邮箱、银行、支付这类核心账号。',
  A: 'A 级：重要账号，适合工作平台、云服务、常用社交账号。',
  B: 'B 级：普通账号，适合论坛、临时服务或低风险站点。',
};

export function rarityBadge(rarity) {
  return Object.hasOwn(RARITY_BADGES, rarity) ? RARITY_BADGES[rarity] : '';
}

// The form's password as a value: empty while the field holds the placeholder.
export function formPasswordValue(formPassword) {
  return formPassword === PASSWORD_PLACEHOLDER ? '' : formPassword;
}

export function buildEntry(site, user, pass, group, note, rarity) {
  const { icon, bg, fg } = brandStyleForSite(site);
  const strength = scorePassword(pass);
  const entry = {
    icon,
    bg,
    fg,
    name: displayNameForSite(site),
    domain: normalizeSite(site),
    user: (user ?? '').trim(),
    pass,
    strength,
    rarity: rarity || tierForScore(strength),
  };
  const n = (note ?? '').trim();
  if (n) entry.note = n;
  const g = (group ?? '').trim();
  if (g) entry.group = g;
  return entry;
}

// Names of the existing groups (pill order, "全部" already left out) that the typed group text
// could be completing.
export function groupSuggestions(groupNames, formGroup) {
  if (formGroup.trim() === '') return [];
  const needle = formGroup.toLowerCase();
  return groupNames.filter((g) => g !== formGroup && g.toLowerCase().includes(needle));
}
