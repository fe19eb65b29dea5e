import { describe, expect, it } from 'vitest';
import { formatTransactionDate, parseTradeTime, tradeTimeText } from './trade-time';

describe('trade time cell', () => {
  const local = new Date(2025, 2, 5, 9, 5, 0);
  const localText = '2025-03-05T09:05:00' + offsetOf(local);

  function offsetOf(date: Date): string {
    const east = -date.getTimezoneOffset();
    const pad = (n: number) => String(Math.abs(n)).padStart(2, '0');
    return `${east >= 0 ? '+' : '-'}${pad(Math.trunc(east / 60))}:${pad(east % 60)}`;
  }

  it.each([
    ['zh-CN', '2025-03-05 09:05:00'],
    ['zh', '2025-03-05 09:05:00'],
    ['en-US', new Intl.DateTimeFormat('en-US', { year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: '2-digit' }).format(local)],
    ['zh-TW', new Intl.DateTimeFormat('zh-TW', { year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: '2-digit' }).format(local)],
  ])('in %s', (localeTag, expected) => {
    expect(tradeTimeText(localText, localeTag)).toBe(expected);
  });

  it.each([
    ['not a date', 'soon'],
    ['markup stays text', '<img src=x onerror=alert(1)>'],
    ['empty', ''],
    ['impossible month', '2025-13-05T09:05:00Z'],
  ])('keeps a text that does not parse: %s', (_name, stored) => {
    expect(tradeTimeText(stored, 'en-US')).toBe(stored);
  });

  it.each([
    ['2025-03-05T01:02:03Z', Date.UTC(2025, 2, 5, 1, 2, 3)],
    ['2025-03-05T09:02:03+08:00', Date.UTC(2025, 2, 5, 1, 2, 3)],
    ['2025-03-05 09:02:03+0800', Date.UTC(2025, 2, 5, 1, 2, 3)],
    ['2025-03-04T20:02:03.5-05:00', Date.UTC(2025, 2, 5, 1, 2, 3, 500)],
  ])('reads the instant of %s', (stored, instant) => {
    expect(parseTradeTime(stored)?.getTime()).toBe(instant);
  });

  it('writes Latin digits on the 24-hour clock for the mainland region', () => {
    expect(formatTransactionDate(new Date(2024, 11, 31, 23, 59, 9), 'zh-CN')).toBe('2024-12-31 23:59:09');
  });
});
