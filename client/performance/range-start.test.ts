import { describe, expect, it } from 'vitest';
import type { PerformanceRange } from '../records';
import { calendarStart, rangeStart } from './range-start';

// A trade time at local noon of a day, so its local calendar day is that day in any time zone.
function tradedAt(year: number, month: number, day: number): { traded_at: string } {
  return { traded_at: new Date(year, month - 1, day, 12).toISOString() };
}

describe('calendarStart', () => {
  it.each<[PerformanceRange, string, string]>([
    ['1m', '2025-03-31T12:00:00Z', '2025-03-03'],
    ['1m', '2024-03-31T12:00:00Z', '2024-03-02'],
    ['3m', '2025-05-31T12:00:00Z', '2025-03-03'],
    ['3m', '2024-05-31T12:00:00Z', '2024-03-02'],
    ['1y', '2024-02-29T12:00:00Z', '2023-03-01'],
    ['1m', '2025-01-15T12:00:00Z', '2024-12-15'],
    ['3m', '2025-02-10T12:00:00Z', '2024-11-10'],
    ['ytd', '2025-08-17T12:00:00Z', '2025-01-01'],
    ['ytd', '2025-01-01T00:30:00+02:00', '2024-01-01'],
    ['1m', '2025-04-01T01:00:00+05:00', '2025-03-03'],
    ['all', '2025-08-17T12:00:00Z', '1970-01-01'],
  ])('%s at %s starts %s', (range, now, expected) => {
    expect(calendarStart(range, new Date(now))).toBe(expected);
  });
});

describe('rangeStart', () => {
  const now = new Date('2025-08-17T12:00:00Z');

  it.each([
    ['a later first trade moves the start', '1m', [tradedAt(2025, 8, 1), tradedAt(2025, 8, 9)], undefined, '2025-08-01'],
    ['an earlier first trade does not', '1m', [tradedAt(2020, 1, 1)], undefined, '2025-07-17'],
    ['eligible_from after the first trade wins', 'all', [tradedAt(2021, 5, 3)], '2021-06-01', '2021-06-01'],
    ['the first trade after eligible_from wins', 'all', [tradedAt(2021, 5, 3)], '2021-01-01', '2021-05-03'],
    ['unparsable trade times are skipped', 'all', [{ traded_at: 'not a time' }, tradedAt(2022, 2, 2)], null, '2022-02-02'],
    ['no trades keep the calendar start', '1y', [], null, '2024-08-17'],
  ] as const)('%s', (_case, range, transactions, eligibleFrom, expected) => {
    expect(rangeStart(range, now, transactions, eligibleFrom)).toBe(expected);
  });
});
