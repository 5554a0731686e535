import { describe, it, expect } from 'vitest';
import { normalizeSite, displayNameForSite } from '../../src/lib/site.js';
import { detectBrand, brandStyleForSite, BRAND_TIPS } from '../../src/lib/brand.js';

describe('normalizeSite and displayNameForSite', () => {
  it.each([
    ['  HTTPS://GitHub.com/login?next=1 ', 'GitHub.com', 'GitHub.com'],
    ['HtTp://Example.ORG', 'Example.ORG', 'Example.ORG'],
    ['https://', '', '未命名条目'],
    ['', '', '未命名条目'],
    ['ftp://host/path', 'ftp:', 'ftp:'],
    ['http://https://x.com', 'https:', 'https:'],
    ['example.com/a/b', 'example.com', 'example.com'],
    ['\u3000weibo.com\u00a0\ufeff', 'weibo.com', 'weibo.com'],
    ['mail.google.com:8080', 'mail.google.com:8080', 'mail.google.com:8080'],
    ['我的 路由器', '我的 路由器', '我的 路由器'],
  ])('%j', (site, domain, name) => {
    expect(normalizeSite(site)).toBe(domain);
    expect(displayNameForSite(site)).toBe(name);
  });
});

const plain = (icon) => ({ icon, bg: '#1f2230', fg: '#70e8f5' });

describe('brand tips and styles', () => {
  it.each([
    ['https://GITHUB.com/x', 'github', { icon: 'G', bg: '#101827', fg: '#38bdf8' }],
    ['mail.google.com', 'google', { icon: 'G', bg: '#1c2333', fg: '#60a5fa' }],
    ['notion-bank.com', 'bank', { icon: 'N', bg: '#18181b', fg: '#f5f5f7' }],
    ['wechat-bank.cn', 'bank', { icon: 'W', bg: '#14301d', fg: '#5de87d' }],
    ['weixin.qq.com', 'wechat', plain('W')],
    ['taobao.com', 'ali', plain('T')],
    ['aliyun.com', 'ali', plain('A')],
    ['icbc.com.cn', 'bank', { icon: '¥', bg: '#312109', fg: '#ffc340' }],
    ['www.ccb.com', 'bank', { icon: '¥', bg: '#312109', fg: '#ffc340' }],
    ['HTTPS://Example.com/github', '', plain('E')],
    ['', '', { icon: '•', bg: '#20222f', fg: '#f5f5f7' }],
    ['https://', '', { icon: '•', bg: '#20222f', fg: '#f5f5f7' }],
  ])('%j', (site, brand, style) => {
    expect(detectBrand(site)).toBe(brand);
    expect(brandStyleForSite(site)).toEqual(style);
  });

  it('every brand key has its tip', () => {
    expect(Object.keys(BRAND_TIPS).sort()).toEqual(['ali', 'bank', 'github', 'google', 'notion', 'wechat']);
    expect(BRAND_TIPS.notion).toBe('企业空间通常支持 SSO 登录。');
  });

  it('keeps a character outside the BMP whole as the icon', () => {
    // Half a surrogate pair would make the entry unsavable.
    expect(brandStyleForSite('😀.example').icon).toBe('😀');
  });
});
