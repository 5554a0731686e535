// Brand recognition for a typed site: the security tip and the icon tile's look.
import { normalizeSite } from './site.js';

export const BRAND_TIPS = {
  github: 'GitHub 账号通常使用用户名登录。',
  google: '建议绑定备用邮箱和手机号码。',
  ali: '阿里系账号通常支持手机号登录。',
  bank: '金融账户建议使用最高强度密码。',
  wechat: '微信目前不支持第三方密码管理自动填充。',
  notion: '企业空间通常支持 SSO 登录。',
};

const TIP_RULES = [
  [['github'], 'github'],
  [['google'], 'google'],
  [['aliyun', 'alibaba', 'taobao'], 'ali'],
  [['bank', 'icbc', 'ccb'], 'bank'],
  [['wechat', 'weixin'], 'wechat'],
  [['notion'], 'notion'],
];

export function detectBrand(text) {
  const s = normalizeSite(text).toLowerCase();
  const rule = TIP_RULES.find(([words]) => words.some((w) => s.includes(w)));
  return rule ? rule[1] : '';
}

// The style rules deliberately differ from the tip rules (no Alibaba or weixin row, notion and
// wechat before the bank words).
const STYLE_RULES = [
  [['github'], { icon: 'G', bg: '#101827', fg: '#38bdf8' }],
  [['google'], { icon: 'G', bg: '#1c2333', fg: '#60a5fa' }],
  [['notion'], { icon: 'N', bg: '#18181b', fg: '#f5f5f7' }],
  [['wechat'], { icon: 'W', bg: '#14301d', fg: '#5de87d' }],
  [['bank', 'icbc', 'ccb'], { icon: '¥', bg: '#312109', fg: '#ffc340' }],
];

// The first character, keeping a surrogate pair whole: half a pair is not valid text for the
// backend's JSON reader, so an entry carrying it could not be saved.
function firstCharacter(s) {
  const c = s.charCodeAt(0);
  if (c >= 0xd800 && c <= 0xdbff && s.length > 1) {
    const d = s.charCodeAt(1);
    if (d >= 0xdc00 && d <= 0xdfff) return s.slice(0, 2);
  }
  return s.slice(0, 1);
}

export function brandStyleForSite(text) {
  const s = normalizeSite(text).toLowerCase();
  if (s === '') return { icon: '•', bg: '#20222f', fg: '#f5f5f7' };
  const rule = STYLE_RULES.find(([words]) => words.some((w) => s.includes(w)));
  if (rule) return { ...rule[1] };
  return { icon: firstCharacter(s).toUpperCase(), bg: '#1f2230', fg: '#70e8f5' };
}
