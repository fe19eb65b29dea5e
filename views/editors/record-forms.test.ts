import { describe, expect, it } from 'vitest';
import { text } from '../../client/i18n/text';
import type { CurrencyOption } from '../../client/records';
import { numeric, type FieldSource } from './form-values';
import { balanceFromForm, brokerageNameFromForm, holdingFromForm } from './record-forms';

const en = (key: string) => text(key, 'en-US');
const source = (fields: Record<string, string>): FieldSource => (name) => fields[name];
const currencies: CurrencyOption[] = [{ code: 'HKD', name: 'HK dollar', symbol: 'HK$', flag: '', fx_to_usd: 0.128 }];
const context = { language: 'en-US', currencies };

const goodHolding = {
  broker: ' Alpha ', market: 'us', code: ' aapl ', currency: 'hkd', sector: ' Tech ', sub_sector: '',
  average_price: '12.5', quantity: '3',
};

describe('numeric', () => {
  it.each([
    ['12.5', 12.5],
    [' 7 ', 7],
    ['0', 0],
    ['-0', 0],
    ['1e3', 1000],
    ['.5', 0.5],
  ])('reads %j as %d', (raw, expected) => {
    expect(numeric(source({ n: raw }), 'n', 'en-US')).toEqual({ ok: true, value: expected });
  });

  it.each(['', '  ', '-1', 'abc', '0x10', 'Infinity', '1e400', '1,5', 'NaN'])('refuses %j with validNumber', (raw) => {
    expect(numeric(source({ n: raw }), 'n', 'en-US')).toEqual({ ok: false, failure: en('validNumber') });
  });

  it('refuses an absent field and uses the language of the dialog', () => {
    expect(numeric(source({}), 'n', 'ja-JP')).toEqual({ ok: false, failure: text('validNumber', 'ja-JP') });
  });
});

describe('holdingFromForm', () => {
  it('trims, upper-cases and takes the rate of the currency', () => {
    const read = holdingFromForm(source(goodHolding), 'id-1', 'kept note', 150, context);
    expect(read).toEqual({
      ok: true,
      value: {
        id: 'id-1', broker: 'Alpha', market: 'US', code: 'AAPL', currency: 'HKD', sector: 'Tech', sub_sector: '',
        average_price: 12.5, quantity: 3, current_price: 150, fx_to_usd: 0.128, note: 'kept note',
      },
    });
  });

  // Each row breaks a rule; the first broken rule in the editor's order is the one reported.
  it.each([
    ['quantity not a number before missing texts', { code: '', quantity: 'x' }, 'validNumber'],
    ['missing ticker', { code: '  ' }, 'requiredFields'],
    ['missing broker before a zero quantity', { broker: '', quantity: '0' }, 'requiredFields'],
    ['missing currency', { currency: '' }, 'requiredFields'],
    ['missing market', { market: '' }, 'requiredFields'],
    ['zero quantity', { quantity: '0' }, 'positiveQuantity'],
    ['zero quantity before a bad average price', { quantity: '0', average_price: '-1' }, 'positiveQuantity'],
    ['negative average price', { average_price: '-1' }, 'validNumber'],
    ['empty average price', { average_price: '' }, 'validNumber'],
  ])('%s', (_name, change, key) => {
    expect(holdingFromForm(source({ ...goodHolding, ...change }), 'id', '', 0, context)).toEqual({
      ok: false,
      failure: en(key),
    });
  });

  it('gives a currency the catalogue lacks the rate 1', () => {
    const read = holdingFromForm(source({ ...goodHolding, currency: 'EUR' }), 'id', '', 0, context);
    expect(read.ok && read.value.fx_to_usd).toBe(1);
  });
});

describe('balanceFromForm', () => {
  it.each([
    ['missing currency before a bad amount', { currency: '', original_cash: 'x' }, 'requiredFields'],
    ['missing broker', { broker: ' ' }, 'requiredFields'],
    ['negative amount', { original_cash: '-5' }, 'validNumber'],
    ['empty amount', { original_cash: '' }, 'validNumber'],
  ])('%s', (_name, change, key) => {
    const fields = { broker: 'Alpha', currency: 'usd', original_cash: '10', ...change };
    expect(balanceFromForm(source(fields), 'id', '', context)).toEqual({ ok: false, failure: en(key) });
  });

  it('accepts zero and upper-cases the currency', () => {
    expect(balanceFromForm(source({ broker: ' Alpha', currency: 'hkd', original_cash: '0' }), 'b', 'n', context)).toEqual({
      ok: true,
      value: { id: 'b', broker: 'Alpha', currency: 'HKD', original_cash: 0, fx_to_usd: 0.128, note: 'n' },
    });
  });
});

describe('brokerage name', () => {
  it.each([
    ['x', false],
    [' x  ', false],
    ['🙂', false],
    [' ab ', 'ab'],
    ['Ådö', 'Ådö'],
  ])('%j', (raw, expected) => {
    const read = brokerageNameFromForm(source({ name: raw }), 'en-US');
    expect(read).toEqual(expected === false ? { ok: false, failure: en('brokerageNameRequired') } : { ok: true, value: expected });
  });
});
