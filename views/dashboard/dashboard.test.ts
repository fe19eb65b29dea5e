import { describe, expect, it } from 'vitest';
import type { Allocation, LocalSummary, Portfolio } from '../../client/records';
import { allocationValues, brokerTotals, totalByBroker } from './broker-totals';
import { chartColor } from './chart-color';
import { balanceMetrics, balancePanels, holdingMetrics, panelEntries, type DashboardInput } from './dashboard-model';
import { pieShapes, sectorAngles } from './pie';

function input(portfolio: Partial<Portfolio>, localSummary: LocalSummary | null = null): DashboardInput {
  return {
    portfolio: { holdings: [], cash_balances: [], ...portfolio },
    localSummary,
    language: 'en-US',
    languages: [],
    currencies: [],
    reportingCurrency: 'USD',
  };
}

describe('brokerTotals', () => {
  it('sums by trimmed lower-cased key, labelled with the first name met, in order of appearance', () => {
    const totals = brokerTotals(
      {
        holdings: [
          { market: 'US', sector: '', code: 'A', broker: 'Beta', quantity: 2, current_price: 5, fx_to_usd: 2 },
          { market: 'US', sector: '', code: 'B', broker: '  Alpha ', market_value_usd: 7 },
          { market: 'US', sector: '', code: 'C', broker: '   ', market_value_usd: 100 },
        ],
        cash_balances: [
          { broker: ' alpha', original_cash: 10, fx_to_usd: 0.5 },
          { broker: 'ALPHA ', cash_usd: 3 },
          { broker: 'Gamma', cash_usd: 4 },
        ],
      },
      null,
    );
    expect([...totals.holdings]).toEqual([
      ['beta', { label: 'Beta', value: 20 }],
      ['alpha', { label: 'Alpha', value: 7 }],
    ]);
    expect([...totals.cash]).toEqual([
      ['alpha', { label: 'alpha', value: 8 }],
      ['gamma', { label: 'Gamma', value: 4 }],
    ]);
    // Holdings and cash together: a key met only in cash keeps the cash label.
    expect(allocationValues(totalByBroker(totals)).map((entry) => [entry.label, entry.value_usd])).toEqual([
      ['Beta', 20],
      ['Alpha', 15],
      ['Gamma', 4],
    ]);
  });

  it('uses the local summary positions when there are any', () => {
    const summary = { positions: [{ broker: 'Z', market_value_usd: 9 }] } as unknown as LocalSummary;
    const totals = brokerTotals({ holdings: [{ market: '', sector: '', code: '', broker: 'Y', market_value_usd: 1 }], cash_balances: [] }, summary);
    expect([...totals.holdings.keys()]).toEqual(['z']);
  });
});

describe('allocationValues', () => {
  it.each([
    ['largest first, equal values keep map order', [['a', 1], ['b', 3], ['c', 1]], [['b', 60], ['a', 20], ['c', 20]]],
    ['an empty map', [], []],
    ['a zero total gives zero shares', [['a', 0]], [['a', 0]]],
  ])('%s', (_case, entries, expected) => {
    const map = new Map((entries as [string, number][]).map(([label, value]) => [label, { label, value }]));
    expect(allocationValues(map).map((entry) => [entry.label, entry.percentage])).toEqual(expected);
  });
});

describe('panelEntries', () => {
  it('keeps positive finite values in order and recomputes the shares over them', () => {
    const values = [
      { label: 'a', value_usd: 30, percentage: 99 },
      { label: 'b', value_usd: -5, percentage: 1 },
      { label: 'c', value_usd: 0, percentage: 1 },
      { label: 'd', value_usd: null, percentage: 1 },
      { label: 'e', value_usd: 10, percentage: 1 },
    ] as unknown as Allocation[];
    expect(panelEntries(values)).toEqual([
      { label: 'a', value: 30, share: 75 },
      { label: 'e', value: 10, share: 25 },
    ]);
  });
});

describe('pie sectors', () => {
  it.each([
    ['quarters clockwise from the top', [25, 25, 50], [[0, 90], [90, 180], [180, 360]]],
    ['a single entry is the whole disc', [100], [[0, 360]]],
    ['rounding drift still closes the disc', [33.3333, 33.3333, 33.3334], [[0, 119.99988], [119.99988, 239.99976], [239.99976, 360]]],
  ])('%s', (_case, shares, expected) => {
    const angles = sectorAngles(shares).map(({ start, end }) => [start, end].map((a) => Math.round(a * 100000) / 100000));
    expect(angles).toEqual(expected);
  });

  it('draws a quarter from the top to the right, a whole share as a circle, colours cycling', () => {
    const shapes = pieShapes([25, 75]);
    expect(shapes[0]).toEqual({ tag: 'path', attributes: { d: 'M50 50L50 0A50 50 0 0 1 100 50Z', fill: chartColor(0) } });
    expect(shapes[1]!.attributes.d).toBe('M50 50L100 50A50 50 0 1 1 50 0Z');
    expect(pieShapes([100])[0]).toMatchObject({ tag: 'circle' });
    expect(pieShapes([1, 1, 1, 1, 1, 1, 1])[6]!.attributes.fill).toBe(chartColor(0));
    expect([0, 5, 6, 7].map(chartColor)).toEqual(['#0b7a45', '#49a8b8', '#0b7a45', '#3b82f6']);
  });
});

describe('metric cards', () => {
  it('render a portfolio whose numbers are all null without throwing or NaN', () => {
    const nulls = input({
      total_market_value_usd: null,
      total_bought_cost_usd: null,
      total_net_usd: null,
      total_return_percent: null,
      total_cash_usd: null,
    } as never);
    const texts = [...holdingMetrics(nulls), ...balanceMetrics(nulls)].map((item) => `${item.value} ${item.style}`);
    expect(texts.join(' ')).not.toContain('NaN');
    expect(holdingMetrics(nulls).map((item) => item.style)).toEqual(['positive', 'neutral', 'negative', 'negative']);
  });

  it('prefer the local summary and show zero P/L as a gain without a sign', () => {
    const summary = { total_market_value_usd: 10, total_bought_cost_usd: 10, total_net_usd: 0, total_return_percent: 0 } as LocalSummary;
    const items = holdingMetrics(input({ total_market_value_usd: 999 }, summary));
    expect(items.map((item) => [item.value, item.style])).toEqual([
      ['$10.00', 'positive'],
      ['$10.00', 'neutral'],
      ['$0.00', 'positive'],
      ['0.00%', 'positive'],
    ]);
  });

  it('show 0.00% invested and two composition entries for an empty portfolio', () => {
    const empty = input({ total_cash_usd: 0 });
    expect(balanceMetrics(empty)[3]!.value).toBe('0.00%');
    const panels = balancePanels(empty);
    expect(panels[1]!.values.map((entry) => entry.label)).toEqual(['Investments', 'Cash']);
    expect(panels.every((panel) => panelEntries(panel.values).length === 0)).toBe(true);
  });
});
