import { describe, expect, it } from 'vitest';
import type { TransactionRecord } from '../records';
import { createTestApp, session } from '../testing/test-app';
import { selectRange } from './select-range';

function readyApp() {
  const test = createTestApp({ now: '2025-03-31T12:00:00Z' });
  test.app.state.session = session();
  test.app.state.transactions = [{ traded_at: '2025-01-02T10:00:00+00:00' } as TransactionRecord];
  test.app.state.performanceHistory = {
    revision: 1,
    snapshots: [{ revision: 1, date: '2025-01-02', payload: { holdings: [], cash_balances: [] } }],
    benchmark: [{ date: '2025-01-02', value: 5000 }],
  };
  return test;
}

describe('selectRange', () => {
  it('renders the new range at once, then again when it has been computed', async () => {
    const test = readyApp();
    const selecting = selectRange(test.app, '1y');
    expect(test.app.state.performanceRange).toBe('1y');
    expect(test.views.drawn).toEqual(['workspace']);
    test.bridge.answer('calculate_performance_history', { account: [], spx: [] });
    await selecting;
    expect(test.app.state.performanceByRange['1y']).toEqual({ account: [], spx: [] });
    expect(test.views.drawn).toEqual(['workspace', 'workspace']);
  });

  it('leaves the range without an entry and reports nothing when the computation fails', async () => {
    const test = readyApp();
    const selecting = selectRange(test.app, 'all');
    test.bridge.fail('calculate_performance_history', 'The snapshots could not be read.');
    await selecting;
    expect(test.app.state.performanceByRange.all).toBeUndefined();
    expect(test.app.state.error).toBe('');
  });
});
