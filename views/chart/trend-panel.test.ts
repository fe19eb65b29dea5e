// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { PerformanceStatus } from '../../client/records';
import { transactionTrendPanel, type TrendPanelView } from './trend-panel';

function view(overrides: Partial<TrendPanelView> = {}): TrendPanelView {
  return {
    language: 'en-US',
    languages: [],
    performanceRange: '3m',
    performanceLoading: false,
    availability: 'ready',
    series: {
      account: [
        { date: '2024-01-02', value_percent: 1 },
        { date: '2024-01-03', value_percent: 2.5 },
      ],
      spx: [
        { date: '2024-01-02', value_percent: -1 },
        { date: '2024-01-03', value_percent: 0.5 },
      ],
    },
    transactions: [],
    rangeStart: '1970-01-01',
    ...overrides,
  };
}

const intents = () => ({ chooseRange: vi.fn(), redraw: vi.fn() });

describe('the trend panel', () => {
  it('has five range buttons in order, the selected one pressed, each choosing its range', () => {
    const on = intents();
    const panel = transactionTrendPanel(view(), on);
    const buttons = Array.from(panel.querySelectorAll<HTMLButtonElement>('.trend-range'));
    expect(buttons.map((button) => button.textContent)).toEqual(['1M', '3M', 'YTD', '1Y', 'All']);
    expect(buttons.map((button) => button.getAttribute('aria-pressed'))).toEqual(['false', 'true', 'false', 'false', 'false']);
    buttons[3]!.click();
    expect(on.chooseRange).toHaveBeenCalledWith('1y');
    expect(panel.querySelector('.trend-title')?.textContent).toBe('Performance Trend');
  });

  it.each<[string, Partial<TrendPanelView>, string]>([
    ['unknown while loading', { availability: 'unknown', performanceLoading: true }, 'Loading portfolio…'],
    ['unknown when idle', { availability: 'unknown' }, 'No data'],
    ['no transactions', { availability: 'no_transactions' as PerformanceStatus }, 'Import or add transactions'],
    ['insufficient history', { availability: 'insufficient_history' }, 'Transactions are available, but'],
    ['ready without a computed range', { series: undefined }, 'No data'],
    ['ready with both series empty', { series: { account: [], spx: [] }, performanceLoading: true }, 'Loading portfolio…'],
  ])('%s shows its text box', (_name, overrides, message) => {
    const panel = transactionTrendPanel(view(overrides), intents());
    expect(panel.querySelector('.trend-empty')?.textContent).toContain(message);
    expect(panel.querySelector('svg')).toBeNull();
  });

  it('draws the legend with the last values and the chart in the ready state', () => {
    const panel = transactionTrendPanel(view({ language: 'ja-JP' }), intents());
    expect(panel.querySelector('.trend-legend')?.textContent).toBe('マイ口座+2.50%SPX+0.50%');
    expect(panel.querySelectorAll('.trend-grid-line')).toHaveLength(5);
    expect(panel.querySelectorAll('path.trend-line')).toHaveLength(2);
    expect(panel.querySelector('.trend-crosshair')?.getAttribute('visibility')).toBe('hidden');
    expect(panel.querySelector<HTMLElement>('.trend-readout')?.hidden).toBe(true);
  });

  it('shows ticker texts of transactions only as text', () => {
    const hostile = '<img src=x onerror=alert(1)>';
    const panel = transactionTrendPanel(
      view({
        transactions: [
          {
            id: 't1', broker: 'A', market: 'US', code: hostile, transaction_type: 'BUY', quantity: 1, price: 1,
            commission: 0, currency: 'USD', sector: '', sub_sector: '', traded_at: '2024-01-03T12:00:00', reason: hostile,
          },
        ],
      }),
      intents(),
    );
    expect(panel.querySelectorAll('.trend-marker')).toHaveLength(1);
    expect(panel.querySelector('.trend-marker title')?.textContent).toMatch(/^Transactions · Jan 3, 2024 · 1 transactions$/);
    expect(panel.querySelector('img')).toBeNull();
  });
});
