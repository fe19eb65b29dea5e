import { describe, expect, it } from 'vitest';
import type { TransactionRecord } from '../records';
import { flush } from '../testing/fake-bridge';
import { createTestApp, session } from '../testing/test-app';
import { readMoneyComparison } from './money-comparison';
import { calculatePerformanceRange } from './performance';

const COMMAND = 'calculate_money_comparison';

function readyApp() {
  const test = createTestApp({ now: '2025-03-31T12:00:00Z' });
  test.app.state.session = session();
  test.app.state.transactions = [{ traded_at: '2025-01-02T10:00:00+00:00' } as TransactionRecord];
  test.app.state.performanceHistory = {
    revision: 2,
    snapshots: [
      { revision: 1, date: '2024-12-01', payload: { holdings: [], cash_balances: [] } },
      { revision: 2, date: '2025-02-01', payload: { holdings: [], cash_balances: [] } },
    ],
    benchmark: [{ date: '2025-03-01', value: 5000 }],
    eligible_from: '2025-01-01',
  };
  return test;
}

const ANSWER = {
  flows: [{ date: '2025-02-01', amount: 1000 }],
  account_value: 1100,
  twin_value: 1050,
  money_gap: 50,
  pme: 1.05,
  account_mwr: 0.1,
  twin_mwr: 0.05,
  direct_alpha: 0.048,
  annualised: false,
  days: 58,
  adjusted_days: ['2025-02-01'],
  series: [{ date: '2025-02-03', account_value: 1000, twin_value: 1000, net_invested: 1000 }],
};

describe('the money comparison of a range', () => {
  it('asks the host with the arguments of the percentage series and stores the answer', async () => {
    const test = readyApp();
    const computing = calculatePerformanceRange(test.app, '1m');
    expect(test.app.state.moneyComparisonByRange['1m']).toEqual({ status: 'pending' });
    const series = test.bridge.answer('calculate_performance_history', { account: [], spx: [] });
    const call = test.bridge.answer(COMMAND, ANSWER);
    expect(call.args).toEqual(series.args);
    expect(call.args).toMatchObject({ from: '2025-03-03', eligibleFrom: '2025-01-01' });
    await computing;
    await flush();
    expect(test.app.state.moneyComparisonByRange['1m']).toEqual({ status: 'ready', result: ANSWER });
    expect(test.views.drawn).toEqual(['workspace', 'workspace']);
  });

  it('keeps the entry it has while a range is computed again, and keeps a failure as the entry', async () => {
    const test = readyApp();
    test.app.state.moneyComparisonByRange['3m'] = { status: 'ready', result: readMoneyComparison(ANSWER) };
    void calculatePerformanceRange(test.app, '3m');
    expect(test.app.state.moneyComparisonByRange['3m']?.status).toBe('ready');
    test.bridge.fail(COMMAND, 'Snapshots refused.');
    await flush();
    expect(test.app.state.moneyComparisonByRange['3m']).toEqual({ status: 'failed', failure: 'Snapshots refused.' });
    // Not the selected range: no render for it.
    expect(test.views.drawn).toEqual([]);
  });

  it('drops an answer computed from a history that was replaced meanwhile', async () => {
    const test = readyApp();
    void calculatePerformanceRange(test.app, '1m');
    test.app.state.performanceHistory = { ...test.app.state.performanceHistory };
    test.app.state.moneyComparisonByRange = {};
    test.bridge.answer(COMMAND, ANSWER);
    await flush();
    expect(test.app.state.moneyComparisonByRange).toEqual({});
  });

  it('does not ask the host when the history is not ready', async () => {
    const test = readyApp();
    test.app.state.performanceHistory.status = 'insufficient_history';
    await calculatePerformanceRange(test.app, '1m');
    expect(test.bridge.calls).toHaveLength(0);
    expect(test.app.state.moneyComparisonByRange).toEqual({});
  });

  it.each<[string, unknown]>([
    ['not an object', 'nonsense'],
    ['members of the wrong types', { account_value: '12', pme: null, annualised: 'yes', series: [null, 3, { date: 5, twin_value: 'x' }], flows: {} }],
  ])('reads an answer with %s as missing figures', (_name, answer) => {
    const read = readMoneyComparison(answer);
    expect(read).toMatchObject({ account_value: null, pme: null, annualised: false, flows: [], adjusted_days: [] });
    for (const point of read.series) expect(point).toMatchObject({ twin_value: null, account_value: null });
  });
});
