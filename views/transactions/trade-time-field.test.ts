import { describe, expect, it } from 'vitest';
import { formatFieldTime, parseFieldTime, type LocalDateTime } from './trade-time-field';

const at = (year: number, month: number, day: number, hour: number, minute: number, second = 0): LocalDateTime => ({
  year, month, day, hour, minute, second,
});

describe('the trade time field', () => {
  it.each(['en-US', 'en-GB', 'ko-KR', 'ja-JP', 'zh-CN', 'zh-TW', 'de-DE', 'fr-FR', 'ar-EG'])(
    'reads back what it shows in %s, morning and afternoon',
    (localeTag) => {
      for (const time of [at(2026, 12, 16, 3, 50), at(2026, 12, 16, 15, 5), at(2025, 1, 2, 0, 0), at(2025, 1, 2, 12, 0)]) {
        expect(parseFieldTime(formatFieldTime(time, localeTag), localeTag)).toEqual(time);
      }
    },
  );

  it('writes a Korean time the way Korean writes dates, not the system form', () => {
    const shown = formatFieldTime(at(2026, 12, 16, 3, 50), 'ko-KR');
    expect(shown).toMatch(/^2026\. 12\. 16\./u);
    expect(shown).not.toContain('12/16/2026');
  });

  it.each([
    // [locale, typed, expected]
    ['ko-KR', '2026. 12. 16. 오후 3:50', at(2026, 12, 16, 15, 50)],
    ['ko-KR', '2026. 12. 16. 오전 12:10', at(2026, 12, 16, 0, 10)],
    ['ko-KR', '2026.12.16 15:50', at(2026, 12, 16, 15, 50)],
    ['en-US', '12/16/2026 3:50 pm', at(2026, 12, 16, 15, 50)],
    ['en-US', '12/16/2026, 3:50 p.m.', at(2026, 12, 16, 15, 50)],
    ['en-US', '12/16/2026 12:05 AM', at(2026, 12, 16, 0, 5)],
    ['en-US', '12/16/2026 15:50', at(2026, 12, 16, 15, 50)],
    ['en-GB', '16/12/2026 15:50:07', at(2026, 12, 16, 15, 50, 7)],
    ['ja-JP', '2026/12/16 午後3:50', at(2026, 12, 16, 15, 50)],
    ['zh-TW', '2026/12/16 下午 3:50', at(2026, 12, 16, 15, 50)],
    ['de-DE', '16.12.2026 15:50', at(2026, 12, 16, 15, 50)],
    ['ko-KR', '2026-12-16T15:50', at(2026, 12, 16, 15, 50)],
    ['en-US', '2026-12-16 15:50:30', at(2026, 12, 16, 15, 50, 30)],
    ['en-US', '１２/１６/２０２６ ３:５０ ＰＭ', at(2026, 12, 16, 15, 50)],
  ])('in %s reads %j', (localeTag, typed, expected) => {
    expect(parseFieldTime(typed, localeTag)).toEqual(expected);
  });

  it.each([
    ['en-US', '16/12/2026 15:50', 'day and month the other way round'],
    ['en-US', '12/16/2026', 'no time'],
    ['en-US', '12/16/2026 13:50 PM', 'a 13 o\'clock afternoon'],
    ['en-US', '2/30/2026 10:00', 'a day February does not have'],
    ['en-US', '12/16/26 10:00', 'a two-digit year'],
    ['en-US', '12/16/2026 10:00 tomorrow', 'a word that is not a day period'],
    ['ko-KR', 'soon', 'no numbers'],
    ['ko-KR', '', 'empty'],
    ['de-DE', '16.12.2026 24:00', 'hour 24'],
  ])('in %s refuses %j (%s)', (localeTag, typed) => {
    expect(parseFieldTime(typed, localeTag)).toBeNull();
  });
});
