// The money comparison card for ten years of daily points, timed in the page: building it
// (with the time-weighted figures taken from the aligned return series), inserting it and
// laying it out. Also the trend panel drawing the money lines from the same comparison.

import '../../../views/theme/theme.css';
import type { MoneyComparison } from '../../../client/performance/money-comparison-types';
import type { CurrencyOption, PerformancePoint } from '../../../client/records';
import { moneyComparisonCard } from '../../../views/chart/money-card';
import { moneyCardModel, type MoneyCardView } from '../../../views/chart/money-card-model';
import { transactionTrendPanel, type TrendPanelView } from '../../../views/chart/trend-panel';

const DAY_MS = 86_400_000;
const START = Date.UTC(2015, 0, 5);

function weekdays(count: number): string[] {
  const dates: string[] = [];
  for (let time = START; dates.length < count; time += DAY_MS) {
    const day = new Date(time).getUTCDay();
    if (day !== 0 && day !== 6) dates.push(new Date(time).toISOString().slice(0, 10));
  }
  return dates;
}

function walk(dates: readonly string[], seed: number): PerformancePoint[] {
  let value = 0;
  let state = seed;
  return dates.map((date) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    value += (state / 2147483648 - 0.48) * 1.2;
    return { date, value_percent: Math.round(value * 100) / 100 };
  });
}

function comparison(dates: readonly string[]): MoneyComparison {
  let invested = 0;
  const series = dates.map((date, i) => {
    if (i % 20 === 0) invested += 1000;
    return { date, account_value: invested * (1 + i * 0.0003), twin_value: invested * (1 + i * 0.00035), net_invested: invested };
  });
  const last = series.at(-1)!;
  return {
    flows: series.filter((_, i) => i % 20 === 0).map((point) => ({ date: point.date, amount: 1000 })),
    account_value: last.account_value,
    twin_value: last.twin_value,
    money_gap: last.account_value - last.twin_value,
    pme: 0.97,
    account_mwr: 0.071,
    twin_mwr: 0.083,
    direct_alpha: -0.012,
    annualised: true,
    days: 3640,
    adjusted_days: [],
    series,
  };
}

const dates = weekdays(2600);
const EUR = { code: 'EUR', name: 'Euro', symbol: '€', flag: '', fx_to_usd: 1.08 } as CurrencyOption;
const result = comparison(dates);
const returns = { account: walk(dates, 7), spx: walk(dates, 11) };
const root = document.getElementById('app')!;

function cardView(language: string): MoneyCardView {
  return {
    language,
    languages: [],
    currencies: [EUR],
    reportingCurrency: 'EUR',
    availability: 'ready',
    performanceLoading: false,
    entry: { status: 'ready', result },
    series: returns,
  };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

function timed(runs: number, render: () => HTMLElement): { median: number; least: number; worst: number } {
  const times: number[] = [];
  render();
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    const element = render();
    element.getBoundingClientRect();
    void document.body.offsetHeight;
    times.push(performance.now() - start);
  }
  return { median: median(times), least: Math.min(...times), worst: Math.max(...times) };
}

/** Build, insert and lay out the card, alternating two languages so no text is reused. */
function benchCard(runs: number): { median: number; least: number; worst: number; points: number } {
  let i = 0;
  const figures = timed(runs, () => {
    const card = moneyComparisonCard(cardView(i++ % 2 === 0 ? 'en-US' : 'ja-JP'));
    root.replaceChildren(card);
    return card;
  });
  return { ...figures, points: returns.account.length };
}

/** The card's texts alone: state, sentence and figures, without a document. */
function benchModel(runs: number): { median: number; least: number } {
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    moneyCardModel(cardView(i % 2 === 0 ? 'en-US' : 'ja-JP'));
    times.push(performance.now() - start);
  }
  return { median: median(times), least: Math.min(...times) };
}

/** The trend panel with the money lines of the same comparison. */
function benchMoneyChart(runs: number): { median: number; least: number; worst: number } {
  const view: TrendPanelView = {
    ...cardView('en-US'),
    performanceRange: 'all',
    series: returns,
    transactions: [],
    rangeStart: '1970-01-01',
    trendScale: 'money',
    moneyComparison: { status: 'ready', result },
  };
  return timed(runs, () => {
    const panel = transactionTrendPanel(view, { chooseRange: () => undefined, redraw: () => undefined });
    root.replaceChildren(panel);
    return panel;
  });
}

Object.assign(window, { benchCard, benchModel, benchMoneyChart });
