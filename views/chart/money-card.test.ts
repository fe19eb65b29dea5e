// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import type { MoneyComparison, MoneyComparisonEntry } from '../../client/performance/money-comparison-types';
import type { CurrencyOption } from '../../client/records';
import { moneyComparisonCard } from './money-card';
import { moneyCardModel, moneyCardState, type MoneyCardView } from './money-card-model';

const EUR: CurrencyOption = { code: 'EUR', name: 'Euro', symbol: '€', flag: '', fx_to_usd: 1.25 } as CurrencyOption;

function comparison(overrides: Partial<MoneyComparison> = {}): MoneyComparison {
  return {
    flows: [{ date: '2024-01-02', amount: 10_000 }],
    account_value: 11_402,
    twin_value: 12_000,
    money_gap: -598,
    pme: 0.95,
    account_mwr: 0.081,
    twin_mwr: 0.124,
    direct_alpha: -0.043,
    annualised: true,
    days: 400,
    adjusted_days: [],
    series: [
      { date: '2024-01-02', account_value: 10_000, twin_value: 10_000, net_invested: 10_000 },
      { date: '2025-02-05', account_value: 11_402, twin_value: 12_000, net_invested: 10_000 },
    ],
    ...overrides,
  };
}

const ready = (overrides: Partial<MoneyComparison> = {}): MoneyComparisonEntry => ({ status: 'ready', result: comparison(overrides) });

function view(overrides: Partial<MoneyCardView> = {}): MoneyCardView {
  return {
    language: 'en-US',
    languages: [],
    currencies: [],
    reportingCurrency: 'USD',
    availability: 'ready',
    performanceLoading: false,
    entry: ready(),
    series: {
      account: [
        { date: '2024-01-02', value_percent: 0 },
        { date: '2025-02-05', value_percent: 9.5 },
      ],
      spx: [
        { date: '2024-01-02', value_percent: 0 },
        { date: '2025-02-05', value_percent: 14.25 },
      ],
    },
    ...overrides,
  };
}

const sentenceOf = (model: ReturnType<typeof moneyCardModel>): string => (model.sentence ?? []).map((part) => part.text).join('');
const row = (model: ReturnType<typeof moneyCardModel>, key: string) =>
  [...(model.rows ?? []), ...(model.shared ?? [])].find((item) => item.key === key)!;

describe('the money card state', () => {
  it.each<[string, Partial<MoneyCardView>, string]>([
    ['no transactions', { availability: 'no_transactions' }, 'no_transactions'],
    ['not enough history', { availability: 'insufficient_history', entry: ready() }, 'insufficient_history'],
    ['unknown while the history downloads', { availability: 'unknown', performanceLoading: true, entry: undefined }, 'loading'],
    ['unknown and idle', { availability: 'unknown', entry: undefined }, 'empty'],
    ['ready, range being computed', { entry: { status: 'pending' } }, 'loading'],
    ['ready, range not asked while downloading', { entry: undefined, performanceLoading: true }, 'loading'],
    ['ready, range never computed', { entry: undefined }, 'empty'],
    ['ready, the host failed', { entry: { status: 'failed', failure: 'Snapshots refused.' } }, 'failed'],
    ['ready, an answer without any figure', { entry: ready({ account_value: null, twin_value: null, series: [] }) }, 'empty'],
    ['ready with figures, even while a download runs', { performanceLoading: true }, 'ready'],
  ])('%s: %s', (_name, overrides, state) => {
    expect(moneyCardState(view(overrides))).toBe(state);
  });

  it.each<[Partial<MoneyCardView>, string]>([
    [{ availability: 'insufficient_history' }, 'Transactions are available, but there are not enough portfolio snapshots'],
    [{ entry: { status: 'pending' } }, 'Loading portfolio…'],
    [{ entry: { status: 'failed', failure: 'Snapshots refused.' } }, 'The comparison with the S&P 500 could not be calculated.'],
  ])('shows only its message outside the ready state (%#)', (overrides, message) => {
    const model = moneyCardModel(view(overrides));
    expect(model.message).toContain(message);
    expect(model.rows).toBeUndefined();
    expect(model.sentence).toBeUndefined();
  });
});

describe('the money gap sentence', () => {
  it.each<[string, Partial<MoneyComparison>, Partial<MoneyCardView>, string, string]>([
    ['less, US English', {}, {}, 'less', 'You have $598.00 less than if every deposit had gone into the S&P 500.'],
    ['more, US English', { money_gap: 1234.5 }, {}, 'more', 'You have $1,234.50 more than if every deposit had gone into the S&P 500.'],
    ['tie, US English', { money_gap: 0 }, {}, 'tie', 'You have exactly as much as if every deposit had gone into the S&P 500.'],
    ['a gap below a cent is a tie', { money_gap: 0.004 }, {}, 'tie', 'You have exactly as much as if every deposit had gone into the S&P 500.'],
    ['less, Japanese in euros', {}, { language: 'ja-JP', currencies: [EUR], reportingCurrency: 'EUR' }, 'less', 'すべての入金をS&P 500に投資した場合より€478.40少なくなっています。'],
    ['more, simplified Chinese', { money_gap: 598 }, { language: 'zh-CN' }, 'more', '与把每笔投入都买入标普500相比，您多了US$598.00。'],
    ['tie, Korean', { money_gap: 0 }, { language: 'ko-KR' }, 'tie', '모든 입금액을 S&P 500에 투자했을 때와 정확히 같은 금액입니다.'],
    ['no gap from the host: account minus twin', { money_gap: null }, {}, 'less', 'You have $598.00 less than if every deposit had gone into the S&P 500.'],
    ['no gap and no twin', { money_gap: null, twin_value: null }, {}, 'unknown', 'There is not enough data to compare your money with the S&P 500 for this range.'],
  ])('%s', (_name, result, overrides, tone, sentence) => {
    const model = moneyCardModel(view({ entry: ready(result), ...overrides }));
    expect(model.tone).toBe(tone);
    expect(sentenceOf(model)).toBe(sentence);
  });

  it('marks only the amount as strong', () => {
    const parts = moneyCardModel(view()).sentence!;
    expect(parts.filter((part) => part.strong).map((part) => part.text)).toEqual(['$598.00']);
  });
});

describe('the money table', () => {
  it('shows values, both returns and the comparison figures, per year when annualised', () => {
    const model = moneyCardModel(view());
    expect(model.columns).toEqual(['My Account', 'S&P 500 with your money']);
    expect(model.rows).toEqual([
      { key: 'value', label: 'Value now', account: '$11,402.00', twin: '$12,000.00' },
      { key: 'twr', label: 'Time-weighted return', account: '+9.50%', twin: '+14.25%' },
      { key: 'mwr', label: 'Money-weighted return (per year)', account: '+8.10%', twin: '+12.40%' },
    ]);
    expect(model.shared).toEqual([
      { key: 'pme', label: 'PME ratio', value: '0.95' },
      { key: 'alpha', label: 'Direct alpha (per year)', value: '-4.30%' },
    ]);
    expect(model.notes).toEqual([]);
    expect(model.footnote).toBe('The S&P 500 figures are its price return without dividends; no fees are assumed.');
  });

  it.each<[string, Partial<MoneyComparison>, Partial<MoneyCardView>, Record<string, [string, string] | string>]>([
    ['rates for the period', { annualised: false }, {}, { mwr: ['+8.10%', '+12.40%'] }],
    ['null rates and ratio', { account_mwr: null, twin_mwr: null, direct_alpha: null, pme: null }, {}, { mwr: ['—', '—'], pme: '—', alpha: '—' }],
    ['non-finite figures', { account_value: Number.NaN, twin_mwr: Number.POSITIVE_INFINITY, pme: Number.NEGATIVE_INFINITY }, {}, { value: ['—', '$12,000.00'], mwr: ['+8.10%', '—'], pme: '—' }],
    ['no return series yet', {}, { series: undefined }, { twr: ['—', '—'] }],
    ['euros', {}, { currencies: [EUR], reportingCurrency: 'EUR' }, { value: ['€9,121.60', '€9,600.00'] }],
  ])('%s', (_name, result, overrides, expected) => {
    const model = moneyCardModel(view({ entry: ready(result), ...overrides }));
    for (const [key, figures] of Object.entries(expected)) {
      const found = row(model, key);
      if (typeof figures === 'string') expect('value' in found && found.value, key).toBe(figures);
      else expect('account' in found && [found.account, found.twin], key).toEqual(figures);
    }
    const shown = JSON.stringify(model);
    expect(shown).not.toMatch(/NaN|Infinity|undefined/);
  });

  it('labels the period in the row names when the rates are not per year', () => {
    const model = moneyCardModel(view({ entry: ready({ annualised: false }), language: 'zh-TW' }));
    expect(row(model, 'mwr').label).toBe('資金加權報酬率（整個區間）');
    expect(row(model, 'alpha').label).toBe('直接阿爾法（整個區間）');
  });

  it('shows a negative twin as it is, with a note that an index fund could not have paid it', () => {
    const model = moneyCardModel(view({ entry: ready({ twin_value: -2500, money_gap: 13_902 }) }));
    expect(row(model, 'value')).toMatchObject({ twin: '-$2,500.00' });
    expect(model.tone).toBe('more');
    expect(model.notes).toEqual(['The S&P 500 side is below zero: an index fund could not have paid for these withdrawals.']);
  });
});

describe('the money card element', () => {
  it('puts every text in as text and spans the comparison figures across both columns', () => {
    const hostile = '<img src=x onerror=alert(1)>';
    const failed = moneyComparisonCard(view({ entry: { status: 'failed', failure: hostile } }));
    expect(failed.dataset.state).toBe('failed');
    expect(failed.querySelector('.money-card-failure')?.textContent).toBe(hostile);
    expect(failed.querySelector('img')).toBeNull();

    const card = moneyComparisonCard(view());
    expect(card.getAttribute('aria-label')).toBe('Your money in the S&P 500');
    expect(card.querySelector('.money-card-sentence strong')?.textContent).toBe('$598.00');
    expect(card.querySelectorAll('tbody tr')).toHaveLength(5);
    expect(card.querySelector('tr[data-row="pme"] td')?.getAttribute('colspan')).toBe('2');
    expect(card.querySelector('.money-card-footnote')?.textContent).toContain('without dividends');
  });
});
