import { describe, it, expect } from 'vitest';
import { readFileSync } from 'node:fs';

describe('index.html', () => {
  it('declares the document language, title and root element', () => {
    const html = readFileSync(new URL('../index.html', import.meta.url), 'utf8');
    expect(html).toContain('<html lang="zh-CN">');
    expect(html).toContain('<title>CINDREL</title>');
    expect(html).toContain('<div id="root"></div>');
  });
});
