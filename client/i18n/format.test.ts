import { describe, expect, it } from 'vitest';
import type { CurrencyOption } from '../records';
import { roundShortestDecimal } from './decimal';
import { MISSING_VALUE, gainClass, localMoney, money, number, percent, ratio, type FormatSettings } from './format';

function currency(code: string, fx_to_usd: number): CurrencyOption {
  return { code, name: code, symbol: '', flag: '', fx_to_usd };
}

function settings(language: string, reportingCurrency = 'USD', currencies: CurrencyOption[] = []): FormatSettings {
  return { language, languages: [], reportingCurrency, currencies };
}

// Locales use narrow no-break spaces and other separators; compare with plain spaces.
const plain = (value: string) => value.replace(/[\u00a0\u202f]/g, ' ');

describe('roundShortestDecimal', () => {
  it.each([
    [1.005, 2, '1.01'],
    [-1.005, 2, '-1.01'],
    [1.004999, 2, '1'],
    [0.125, 2, '0.13'],
    [9.995, 2, '10'],
    [999.9999, 3, '1000'],
    [12, 2, '12'],
    [1e-7, 4, '0'],
    [1.5e21, 2, '1500000000000000000000'],
    [0.00005, 4, '0.0001'],
  ])('%d to %d digits is %s', (value, digits, expected) => {
    expect(roundShortestDecimal(value, digits)).toBe(expected);
  });
});

describe('money', () => {
  it.each([
    ['US dollars', settings('en-US'), 1234.5, false, '$1,234.50'],
    ['half away from zero on the printed digits', settings('en-US'), 1.005, false, '$1.01'],
    ['signed positive gets a plus', settings('en-US'), 12.5, true, '+$12.50'],
    ['signed negative keeps the locale form', settings('en-US'), -12.5, true, '-$12.50'],
    ['signed zero has no sign', settings('en-US'), 0, true, '$0.00'],
    ['divided by the rate', settings('en-US', 'EUR', [currency('EUR', 1.25)]), 100, false, '€80.00'],
    ['yen shows no minor digits', settings('en-US', 'JPY', [currency('JPY', 0.0067)]), 67, false, '¥10,000'],
    ['unknown reporting currency shows dollars unconverted', settings('en-US', 'XYZ', [currency('EUR', 2)]), 5, false, '$5.00'],
    ['zero rate does not divide by zero', settings('en-US', 'EUR', [currency('EUR', 0)]), 0, false, '€0.00'],
    ['en-EU formats as en-GB', settings('en-EU', 'GBP', [currency('GBP', 1)]), 1234.5, false, '£1,234.50'],
    ['German locale grouping', { ...settings('de'), languages: [{ code: 'de', name: '', native_name: '', locale: 'de_DE', flag: '' }] }, 1234.5, false, '1.234,50 $'],
  ])('%s', (_case, format, usd, signed, expected) => {
    expect(plain(money(format, usd, signed))).toBe(expected);
  });
});

describe('localMoney and number', () => {
  it.each([
    ['three decimals at most', 'USD', 1.23456, '$1.235'],
    ['standard minor digits at least', 'USD', 3, '$3.00'],
    ['yen without minor digits', 'JPY', 1500, '¥1,500'],
    ['yen keeps given decimals', 'JPY', 1500.5, '¥1,500.5'],
  ])('localMoney: %s', (_case, code, value, expected) => {
    expect(plain(localMoney(settings('en-US'), value, code))).toBe(expected);
  });

  it('shows a code the formatter refuses after a plain number', () => {
    expect(localMoney(settings('en-US'), 2.5, 'not-a-code')).toBe('2.5 not-a-code');
  });

  it.each([
    ['en-US', 1234.56789, '1,234.5679'],
    ['en-US', 1.00005, '1.0001'],
    ['en-US', 2, '2'],
    ['de-DE', 1234.5, '1.234,5'],
  ])('number in %s: %d is %s', (language, value, expected) => {
    expect(number(settings(language), value)).toBe(expected);
  });
});

describe('percent', () => {
  it.each([
    [12.345, false, '12.35%'],
    [1.005, false, '1.00%'],
    [0.125, false, '0.13%'],
    [-0.125, false, '-0.13%'],
    [-0.004, false, '-0.00%'],
    [0, true, '0.00%'],
    [3, true, '+3.00%'],
    [-3, true, '-3.00%'],
    [12345.678, false, '12345.68%'],
  ])('%d (signed %s) is %s', (value, signed, expected) => {
    expect(percent(value, signed)).toBe(expected);
  });
});

describe('ratio and gainClass', () => {
  it.each([
    [25, 200, 12.5],
    [5, 0, 0],
    [5, -10, 0],
  ])('ratio(%d, %d) is %d', (value, total, expected) => {
    expect(ratio(value, total)).toBe(expected);
  });

  it.each([
    [0, 'positive'],
    [0.01, 'positive'],
    [-0.01, 'negative'],
    [Number.NaN, 'negative'],
    [null, 'negative'],
    [undefined, 'negative'],
    ['5', 'negative'],
  ])('gainClass(%s) is %s', (value, expected) => {
    expect(gainClass(value)).toBe(expected);
  });
});

describe('missing numbers', () => {
  // The host writes non-finite numbers as null; a record may also lack the member.
  const format = settings('en-US');
  it.each([null, undefined, Number.NaN, Number.POSITIVE_INFINITY])('%s shows the dash in every formatter', (value) => {
    expect(money(format, value)).toBe(MISSING_VALUE);
    expect(money(format, value, true)).toBe(MISSING_VALUE);
    expect(localMoney(format, value, 'USD')).toBe(MISSING_VALUE);
    expect(number(format, value)).toBe(MISSING_VALUE);
    expect(percent(value)).toBe(MISSING_VALUE);
    expect(percent(value, true)).toBe(MISSING_VALUE);
    expect(ratio(value, 100)).toBe(0);
    expect(ratio(5, value)).toBe(0);
  });
});
