import { describe, expect, it } from 'vitest';
import { t, text } from './text';

describe('text', () => {
  it.each([
    ['saved', 'zh-CN', '已保存'],
    ['saved', 'zh-TW', '已儲存'],
    ['saved', 'en-EU', 'Saved'],
    ['saved', 'de-DE', 'Saved'],
    ['saved', '', 'Saved'],
    ['saved', '__proto__', 'Saved'],
    ['noSuchKey', 'ja-JP', 'noSuchKey'],
    ['toString', 'en-US', 'toString'],
  ])('%s in %j is %j', (key, language, expected) => {
    expect(text(key, language)).toBe(expected);
  });

  it('escapes the text for markup in the selected language', () => {
    expect(t({ language: 'ko-KR' }, 'saving')).toBe('저장 중…');
    expect(t({ language: 'en-US' }, '<b>')).toBe('&lt;b&gt;');
  });
});
