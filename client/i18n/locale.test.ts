import { describe, expect, it } from 'vitest';
import type { LanguageOption } from '../records';
import { locale } from './locale';

function option(code: string, localeTag: string): LanguageOption {
  return { code, name: code, native_name: code, locale: localeTag, flag: '' };
}

describe('locale', () => {
  it.each([
    ['catalogue locale wins', 'zh-TW', [option('zh-TW', 'zh_TW')], 'zh-TW'],
    ['underscores become hyphens', 'xx', [option('xx', 'de_DE')], 'de-DE'],
    ['canonical case', 'zh-cn', [], 'zh-CN'],
    ['en-EU formats as en-GB', 'en-EU', [], 'en-GB'],
    ['en-EU from the catalogue formats as en-GB', 'en-EU', [option('en-EU', 'en-EU')], 'en-GB'],
    ['blank catalogue locale falls to the code', 'ja-JP', [option('ja-JP', '   ')], 'ja-JP'],
    ['malformed catalogue locale falls to the code', 'ko-KR', [option('ko-KR', 'not a tag!')], 'ko-KR'],
    ['malformed everything falls to en-US', '!!', [option('!!', '??')], 'en-US'],
    ['empty language falls to en-US', '', [], 'en-US'],
    ['a language without a catalogue entry uses its code', 'fr-FR', [option('de', 'de-DE')], 'fr-FR'],
  ])('%s', (_case, language, languages, expected) => {
    expect(locale({ language, languages })).toBe(expected);
  });
});
