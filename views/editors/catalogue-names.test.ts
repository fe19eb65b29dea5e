import { describe, expect, it } from 'vitest';
import { text } from '../../client/i18n/text';
import type { CashBalance, CurrencyOption, Holding } from '../../client/records';
import { brokerageNames, emptyBalance, emptyHolding, type CatalogueSettings } from './catalogue-names';

const currency = (code: string, fx_to_usd = 1): CurrencyOption => ({ code, name: code, symbol: '', flag: '', fx_to_usd });
const holdingAt = (broker: string) => ({ broker, market: 'US', code: 'X', sector: '' }) as Holding;
const cashAt = (broker: string, currencyCode = 'USD') => ({ broker, currency: currencyCode }) as CashBalance;

function settings(change: Partial<CatalogueSettings> = {}): CatalogueSettings {
  return { language: 'en-US', languages: [], brokerages: [], currencies: [], portfolio: null, ...change };
}

describe('brokerageNames', () => {
  it.each([
    ['nothing at all', settings(), []],
    [
      'catalogue first, then holdings, then balances; one per key as first met; sorted ignoring case and accents',
      settings({
        brokerages: [{ id: '1', name: ' zeta ' }, { id: '2', name: 'Émile' }],
        portfolio: { holdings: [holdingAt('ZETA'), holdingAt('beta'), holdingAt('  ')], cash_balances: [cashAt('Alpha'), cashAt('BETA')] },
      }),
      ['Alpha', 'beta', 'Émile', 'zeta'],
    ],
    [
      'names with markup stay texts',
      settings({ brokerages: [{ id: '1', name: '<b>x</b>' }] }),
      ['<b>x</b>'],
    ],
  ])('%s', (_name, input, expected) => {
    expect(brokerageNames(input)).toEqual(expected);
  });
});

describe('emptyHolding', () => {
  it('starts at the first brokerage name, in dollars on the US market', () => {
    const holding = emptyHolding(settings({ brokerages: [{ id: '1', name: 'Beta' }, { id: '2', name: 'alpha' }] }));
    expect(holding).toMatchObject({ broker: 'alpha', market: 'US', currency: 'USD', quantity: 0, fx_to_usd: 1, code: '' });
    expect(holding.id).toBeUndefined();
  });

  it('has an empty broker without any names', () => {
    expect(emptyHolding(settings()).broker).toBe('');
  });
});

describe('emptyBalance', () => {
  const brokers = [{ id: '1', name: 'Alpha' }, { id: '2', name: 'Beta' }, { id: '3', name: 'Gamma' }];
  const currencies = [currency('USD'), currency('HKD', 0.128)];
  const noPair = { ok: false, failure: text('noCashPair', 'en-US') };

  it.each([
    ['no brokers at all', settings({ currencies }), noPair],
    [
      'the first free pair, brokers in name order and currencies in catalogue order',
      settings({ brokerages: brokers, currencies, portfolio: { holdings: [], cash_balances: [cashAt('alpha ', 'usd')] } }),
      { ok: true, value: { broker: 'Alpha', currency: 'HKD', original_cash: 0, fx_to_usd: 0.128, note: '' } },
    ],
    [
      'just dollars when the catalogue is empty',
      settings({ brokerages: brokers, portfolio: { holdings: [], cash_balances: [cashAt('Alpha')] } }),
      { ok: true, value: { broker: 'Beta', currency: 'USD', original_cash: 0, fx_to_usd: 1, note: '' } },
    ],
    [
      'all six pairs of three brokers and two currencies taken',
      settings({
        brokerages: brokers,
        currencies,
        portfolio: {
          holdings: [],
          cash_balances: ['Alpha', 'Beta', 'Gamma'].flatMap((broker) => [cashAt(broker, 'USD'), cashAt(broker, 'HKD')]),
        },
      }),
      noPair,
    ],
  ])('%s', (_name, input, expected) => {
    expect(emptyBalance(input)).toEqual(expected);
  });
});
