import { describe, expect, it } from 'vitest';
import { escapeHtml } from './escape';

describe('escapeHtml', () => {
  it.each([
    ['Tom & Jerry', 'Tom &amp; Jerry'],
    ['<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
    ['say "hi"', 'say &quot;hi&quot;'],
    ['a\u00a0b', 'a&nbsp;b'],
    ['&amp;', '&amp;amp;'],
    ["it's", "it's"],
    ['中文 ünïcode', '中文 ünïcode'],
    ['', ''],
  ])('%j becomes %j', (input, expected) => {
    expect(escapeHtml(input)).toBe(expected);
  });

  it('keeps a quoted attribute value closed', () => {
    const markup = `<input value="${escapeHtml('x" autofocus onfocus="alert(1)')}">`;
    const attributeValues = markup.match(/"[^"]*"/g);
    expect(attributeValues).toHaveLength(1);
  });

  it('shows absent values as empty and numbers as text', () => {
    expect(escapeHtml(null)).toBe('');
    expect(escapeHtml(undefined)).toBe('');
    expect(escapeHtml(12.5)).toBe('12.5');
  });
});
