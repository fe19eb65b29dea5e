import { describe, expect, it } from 'vitest';
import type { PerformanceHistoryResponse, PerformanceResponse, TransactionRecord } from '../records';
import { flush } from '../testing/fake-bridge';
import { createTestApp, session } from '../testing/test-app';
import { calculatePerformanceRange, loadPerformance } from './performance';

const SERIES: PerformanceResponse = { account: [{ date: '2025-03-10', value_percent: 1 }], spx: [] };
const TRADE = { traded_at: '2025-01-02T10:00:00+00:00' } as TransactionRecord;

function readyApp() {
  const test = createTestApp({ now: '2025-03-31T12:00:00Z' });
  test.app.state.session = session();
  test.app.state.transactions = [TRADE];
  test.app.state.performanceHistory = {
    revision: 2,
    snapshots: [
      { revision: 1, date: '2024-12-01', payload: { holdings: [], cash_balances: [] } },
      { revision: 2, date: '2025-02-01', payload: { holdings: [], cash_balances: [] } },
    ],
    current_snapshot: { revision: 3, date: '2025-03-30', payload: { holdings: [], cash_balances: [] } },
    benchmark: [{ date: '2025-03-01', value: 5000 }],
    eligible_from: '2025-01-01',
  };
  return test;
}

function download(): PerformanceHistoryResponse {
  return {
    revision: 9,
    snapshots: [{ revision: 9, date: '2025-03-01', payload: { holdings: [], cash_balances: [] } }],
    benchmark: [],
    status: 'ready',
  };
}

describe('calculatePerformanceRange', () => {
  it('sends the eligible snapshots with the current one and the range start, then stores the series', async () => {
    const test = readyApp();
    const computing = calculatePerformanceRange(test.app, '1m');
    const call = test.bridge.answer('calculate_performance_history', SERIES);
    expect((call.args.snapshots as { revision: number }[]).map((item) => item.revision)).toEqual([2, 3]);
    expect(call.args).toMatchObject({ from: '2025-03-03', eligibleFrom: '2025-01-01', benchmark: [{ date: '2025-03-01', value: 5000 }] });
    await computing;
    expect(test.app.state.performanceByRange['1m']).toEqual(SERIES);
    expect(test.views.drawn).toEqual(['workspace']);
  });

  it('stores empty series without asking the host when the history is not ready', async () => {
    const test = readyApp();
    test.app.state.performanceHistory.status = 'no_transactions';
    await calculatePerformanceRange(test.app, '3m');
    expect(test.app.state.performanceByRange['3m']).toEqual({ account: [], spx: [] });
    expect(test.bridge.calls).toHaveLength(0);
    expect(test.views.drawn).toEqual([]);
  });

  it('stores nothing from an empty cache', async () => {
    const test = readyApp();
    test.app.state.performanceHistory = { revision: 0, snapshots: [], benchmark: [] };
    await calculatePerformanceRange(test.app, '1m');
    expect(test.app.state.performanceByRange).toEqual({});
    expect(test.bridge.calls).toHaveLength(0);
  });

  it('drops a result computed from a history that was replaced meanwhile', async () => {
    const test = readyApp();
    const computing = calculatePerformanceRange(test.app, '1m');
    test.app.state.performanceHistory = { ...test.app.state.performanceHistory };
    test.bridge.answer('calculate_performance_history', SERIES);
    await computing;
    expect(test.app.state.performanceByRange).toEqual({});
  });
});

describe('loadPerformance', () => {
  it('downloads the whole history, stores it, and recomputes the range selected by then', async () => {
    const test = readyApp();
    test.app.state.performanceByRange['1m'] = SERIES;
    const loading = loadPerformance(test.app, '1m');
    expect(test.app.state.performanceLoading).toBe(true);
    expect(test.bridge.next('get_performance_history').args).toEqual({ token: 'token-a', sinceRevision: 0, benchmarkFrom: null });
    await loadPerformance(test.app, '1m');
    expect(test.bridge.callsOf('get_performance_history')).toHaveLength(1);
    test.app.state.performanceRange = 'ytd';
    test.bridge.answer('get_performance_history', download());
    await flush();
    expect(test.app.state.performanceByRange).toEqual({});
    expect(JSON.parse(test.store.getItem('tarnvelle-performance-history:ada%40example.com')!).revision).toBe(9);
    expect(test.bridge.answer('calculate_performance_history', SERIES).args.from).toBe('2025-01-02');
    await loading;
    expect(test.app.state.performanceByRange).toEqual({ ytd: SERIES });
    expect(test.app.state.performanceLoading).toBe(false);
  });

  it('computes a missing range from the cache first and downloads even when that fails', async () => {
    const test = readyApp();
    const loading = loadPerformance(test.app, '1m');
    test.bridge.fail('calculate_performance_history', 'Snapshots refused.');
    await flush();
    test.bridge.fail('get_performance_history', 'Tarnvelle API request failed (HTTP 502).');
    await loading;
    expect(test.app.state).toMatchObject({ error: 'Tarnvelle API request failed (HTTP 502).', performanceLoading: false });
  });

  it('starts no second download when one began while the range was computed', async () => {
    const test = readyApp();
    const first = loadPerformance(test.app, '1m');
    const second = loadPerformance(test.app, '1m');
    for (const call of test.bridge.pending('calculate_performance_history')) call.resolve(SERIES);
    await flush();
    expect(test.bridge.callsOf('get_performance_history')).toHaveLength(1);
    test.bridge.answer('get_performance_history', download());
    await flush();
    test.bridge.answer('calculate_performance_history', SERIES);
    await Promise.all([first, second]);
  });

  it('discards a download whose session ended while it waited', async () => {
    const test = readyApp();
    test.app.state.performanceByRange['1m'] = SERIES;
    const loading = loadPerformance(test.app, '1m');
    test.app.state.session = session('token-b', 'bob@example.com');
    test.app.state.performanceLoading = false;
    test.bridge.answer('get_performance_history', download());
    await loading;
    expect(test.app.state.performanceHistory.revision).toBe(2);
    expect(test.store.items.size).toBe(0);
  });

  it('shows a refused write of the cache', async () => {
    const test = readyApp();
    test.app.state.performanceByRange['1m'] = SERIES;
    test.store.failWrites = true;
    const loading = loadPerformance(test.app, '1m');
    test.bridge.answer('get_performance_history', download());
    await loading;
    expect(test.app.state.error).toBe('The quota has been exceeded.');
    expect(test.app.state.performanceHistory.revision).toBe(9);
  });
});
