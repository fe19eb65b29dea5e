import { describe, expect, it } from 'vitest';
import { text } from '../../client/i18n/text';
import type { FieldSource } from '../editors/form-values';
import { formatOffset, localMinute, parseLocalDateTime, transactionFromForm, type OffsetAt } from './transaction-form';

const source = (fields: Record<string, string>): FieldSource => (name) => fields[name];
const en = (key: string) => text(key, 'en-US');
const utcPlus8: OffsetAt = () => 480;

// 2025-03-05 is a Wednesday, 2025-03-08 a Saturday, 2025-03-09 a Sunday.
const good = {
  broker: ' Alpha ', market: 'US', code: ' aapl ', transaction_type: 'SELL', quantity: '2', price: '10.5',
  commission: '0', currency: 'USD', sector: ' Tech ', sub_sector: '', traded_at: ' 2025-03-05T14:30 ', reason: ' <script>x</script> ',
};

describe('transactionFromForm', () => {
  it('builds the payload with the trade time to the second and its offset', () => {
    expect(transactionFromForm(source(good), 'en-US', utcPlus8)).toEqual({
      ok: true,
      value: {
        broker: 'Alpha', market: 'US', code: 'AAPL', transaction_type: 'SELL', quantity: 2, price: 10.5, commission: 0,
        currency: 'USD', sector: 'Tech', sub_sector: '', traded_at: '2025-03-05T14:30:00+08:00', reason: '<script>x</script>',
      },
    });
  });

  it.each([
    ['to the minute: seconds added', '2025-03-05T09:05', 480, '2025-03-05T09:05:00+08:00'],
    ['with seconds: sent unchanged', '2025-03-05T09:05:07', 480, '2025-03-05T09:05:07+08:00'],
    ['west of UTC', '2025-03-05T09:05', -300, '2025-03-05T09:05:00-05:00'],
    ['at UTC', '2025-03-05T09:05', 0, '2025-03-05T09:05:00+00:00'],
    ['half-hour zone', '2025-03-05T09:05', 330, '2025-03-05T09:05:00+05:30'],
    ['west with minutes', '2025-03-05T09:05', -150, '2025-03-05T09:05:00-02:30'],
  ])('trade time %s', (_name, raw, offset, expected) => {
    const read = transactionFromForm(source({ ...good, traded_at: raw }), 'en-US', () => offset);
    expect(read.ok && read.value.traded_at).toBe(expected);
  });

  it('asks the zone for the offset at the entered date and time', () => {
    const asked: unknown[] = [];
    transactionFromForm(source({ ...good, traded_at: '2025-07-01T08:15:30' }), 'en-US', (time) => {
      asked.push(time);
      return 60;
    });
    expect(asked).toEqual([{ year: 2025, month: 7, day: 1, hour: 8, minute: 15, second: 30 }]);
  });

  // Each row breaks one or more rules; the first in the editor's order is reported.
  it.each([
    ['missing trade time before everything', { traded_at: '', code: '', quantity: 'x' }, 'transactionValidation'],
    ['trade time not a date-time', { traded_at: 'yesterday' }, 'transactionValidation'],
    ['impossible date', { traded_at: '2025-02-30T10:00' }, 'transactionValidation'],
    ['Saturday before bad numbers', { traded_at: '2025-03-08T10:00', quantity: 'x' }, 'marketClosedWeekend'],
    ['Sunday', { traded_at: '2025-03-09T23:59' }, 'marketClosedWeekend'],
    ['quantity not a number before a missing ticker', { quantity: 'abc', code: '' }, 'validNumber'],
    ['negative price', { price: '-1' }, 'validNumber'],
    ['empty commission', { commission: '' }, 'validNumber'],
    ['missing broker', { broker: '  ' }, 'transactionValidation'],
    ['missing ticker', { code: '' }, 'transactionValidation'],
    ['zero quantity', { quantity: '0' }, 'transactionValidation'],
    ['zero price', { price: '0' }, 'transactionValidation'],
    ['sum beyond the finite range', { quantity: '1e308', price: '1e308' }, 'transactionValidation'],
  ])('%s', (_name, change, key) => {
    expect(transactionFromForm(source({ ...good, ...change }), 'en-US', utcPlus8)).toEqual({ ok: false, failure: en(key) });
  });

  it('reports in the dialog language', () => {
    expect(transactionFromForm(source({ ...good, traded_at: '2025-03-08T10:00' }), 'zh-CN', utcPlus8)).toEqual({
      ok: false,
      failure: '所选日期是周末，当天不开盘。',
    });
  });
});

describe('local date and time helpers', () => {
  it.each([
    ['2024-02-29T00:00', true],
    ['2023-02-29T00:00', false],
    ['2025-03-05T24:00', false],
    ['2025-03-05 10:00', false],
    ['2025-03-05T10:00:00.250', true],
    ['2025-03-05T10:00Z', false],
  ])('parses %j: %s', (raw, parses) => {
    expect(parseLocalDateTime(raw) !== null).toBe(parses);
  });

  it.each([
    [0, '+00:00'],
    [480, '+08:00'],
    [-300, '-05:00'],
    [345, '+05:45'],
  ])('offset %d is %s', (minutes, shown) => {
    expect(formatOffset(minutes)).toBe(shown);
  });

  it('starts the control on the current local minute', () => {
    expect(localMinute(new Date(2025, 2, 5, 9, 7, 59))).toBe('2025-03-05T09:07');
  });
});
