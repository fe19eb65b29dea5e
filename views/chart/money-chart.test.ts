// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { MoneyComparison, MoneyComparisonEntry } from '../../client/performance/money-comparison-types';
import { readingAt, moneyTrendModel } from './model';
import { readoutRows } from './readout';
import { dayTime } from './series';
import { transactionTrendPanel, type TrendPanelView } from './trend-panel';
import { trendTexts } from './trend-texts';

const COMPARISON = {
  flows: [],
  account_value: 10_500,
  twin_value: 11_000,
  money_gap: -500,
  pme: 0.96,
  account_mwr: 0.02,
  twin_mwr: 0.05,
  direct_alpha: -0.03,
  annualised: false,
  days: 3,
  adjusted_days: [],
  series: [
    { date: '2024-01-02', account_value: 10_000, twin_value: 10_000, net_invested: 10_000 },
    { date: '2024-01-03', account_value: null, twin_value: 10_400, net_invested: 10_000 },
    { date: '2024-01-04', account_value: 10_500, twin_value: 11_000, net_invested: 10_000 },
  ],
} as MoneyComparison;

function view(overrides: Partial<TrendPanelView> = {}): TrendPanelView {
  return {
    language: 'en-US',
    languages: [],
    performanceRange: '1m',
    performanceLoading: false,
    availability: 'ready',
    series: { account: [{ date: '2024-01-02', value_percent: 1 }, { date: '2024-01-04', value_percent: 2 }], spx: [] },
    transactions: [],
    rangeStart: '1970-01-01',
    trendScale: 'money',
    moneyComparison: { status: 'ready', result: COMPARISON },
    currencies: [{ code: 'EUR', name: 'Euro', symbol: '€', flag: '', fx_to_usd: 1.25 }] as TrendPanelView['currencies'],
    reportingCurrency: 'EUR',
    ...overrides,
  };
}

const intents = () => ({ chooseRange: vi.fn(), chooseScale: vi.fn(), redraw: vi.fn() });

describe('the money chart', () => {
  it('draws the two values and the money put in, labelled in the reporting currency', () => {
    const panel = transactionTrendPanel(view(), intents());
    expect(panel.querySelectorAll('path.trend-line')).toHaveLength(3);
    expect(panel.querySelector('.trend-line-invested')?.getAttribute('d')).toMatch(/^M.*L.*L/);
    expect(panel.querySelector('.trend-legend')?.textContent).toBe(
      'My Account€8,400.00S&P 500 with your money€8,800.00Net money put in€8,000.00',
    );
    const labels = Array.from(panel.querySelectorAll('.trend-axis-label'), (label) => label.textContent);
    expect(labels).toHaveLength(5);
    for (const label of labels) expect(label).toMatch(/^€[\d.]+K$/);
  });

  it('reads out amounts under the pointer, leaving out a missing account value', () => {
    const model = moneyTrendModel(COMPARISON, [], '1970-01-01', 700);
    const texts = trendTexts({ language: 'en-US', languages: [], currencies: [], reportingCurrency: 'USD' }, 'money');
    const rows = (date: string) => readoutRows(readingAt(model, dayTime(date), false), texts).map((row) => row.text);
    expect(rows('2024-01-04')).toEqual(['Jan 4, 2024', 'My Account: $10,500.00', 'S&P 500 with your money: $11,000.00', 'Net money put in: $10,000.00']);
    expect(rows('2024-01-03')).toEqual(['Jan 3, 2024', 'S&P 500 with your money: $10,400.00', 'Net money put in: $10,000.00']);
  });

  it.each<[string, MoneyComparisonEntry | undefined, boolean, string]>([
    ['being computed', { status: 'pending' }, false, 'Loading portfolio…'],
    ['never asked, while downloading', undefined, true, 'Loading portfolio…'],
    ['failed', { status: 'failed', failure: 'no' }, false, 'The comparison with the S&P 500 could not be calculated.'],
    ['without points', { status: 'ready', result: { ...COMPARISON, series: [] } }, false, 'No data'],
  ])('shows a text box instead of the money lines when %s', (_name, entry, loading, message) => {
    const panel = transactionTrendPanel(view({ moneyComparison: entry, performanceLoading: loading }), intents());
    expect(panel.querySelector('.trend-empty')?.textContent).toBe(message);
    expect(panel.querySelector('svg')).toBeNull();
  });

  it('offers the percent or money choice only when the history is ready', () => {
    const on = intents();
    const panel = transactionTrendPanel(view(), on);
    const buttons = Array.from(panel.querySelectorAll<HTMLButtonElement>('.trend-scale'));
    expect(buttons.map((button) => [button.textContent, button.getAttribute('aria-pressed')])).toEqual([
      ['Return', 'false'],
      ['Value', 'true'],
    ]);
    buttons[0]!.click();
    expect(on.chooseScale).toHaveBeenCalledWith('percent');
    expect(transactionTrendPanel(view({ availability: 'insufficient_history' }), on).querySelector('.trend-scale')).toBeNull();
  });
});
