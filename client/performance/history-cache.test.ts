import { describe, expect, it } from 'vitest';
import type { PerformanceHistoryResponse, PerformanceHistorySnapshot } from '../records';
import { createTestApp, session } from '../testing/test-app';
import {
  historyFromAnswer,
  parseHistoryCache,
  performanceCacheKey,
  performanceStatus,
  persistPerformanceHistory,
  restorePerformanceHistory,
} from './history-cache';

function snapshot(revision: number, date: string, note = ''): PerformanceHistorySnapshot {
  return { revision, date, payload: { holdings: [], cash_balances: [{ broker: note }] } };
}

describe('performance cache key', () => {
  it.each([
    ['Ada@Example.com', 'tarnvelle-performance-history:ada%40example.com'],
    ['ADA@EXAMPLE.COM', 'tarnvelle-performance-history:ada%40example.com'],
    ['a+b@x.io', 'tarnvelle-performance-history:a%2Bb%40x.io'],
    ["o'neil!~*()-_.@x", "tarnvelle-performance-history:o'neil!~*()-_.%40x"],
    ['jü@x', 'tarnvelle-performance-history:j%C3%BC%40x'],
    ['a b/c', 'tarnvelle-performance-history:a%20b%2Fc'],
  ])('%s is stored under %s', (email, key) => {
    expect(performanceCacheKey(email)).toBe(key);
  });

  it('gives no key for an address that cannot be encoded', () => {
    expect(performanceCacheKey('a\ud800@x')).toBeNull();
  });
});

describe('stored cache', () => {
  it.each([
    ['text that is not JSON', '{'],
    ['a revision stored as text', '{"revision":"3","snapshots":[],"benchmark":[]}'],
    ['snapshots that are not a list', '{"revision":3,"snapshots":{},"benchmark":[]}'],
    ['no benchmark', '{"revision":3,"snapshots":[]}'],
    ['a list', '[]'],
    ['null', 'null'],
  ])('is ignored with %s', (_case, stored) => {
    expect(parseHistoryCache(stored)).toBeNull();
  });

  it('is restored for the signed-in user only and written back under the same key', () => {
    const cached = { revision: 4, snapshots: [snapshot(4, '2025-01-02')], benchmark: [], status: 'ready' as const };
    const test = createTestApp({
      store: { 'tarnvelle-performance-history:ada%40example.com': JSON.stringify(cached) },
    });
    restorePerformanceHistory(test.app);
    expect(test.app.state.performanceHistory.revision).toBe(0);
    test.app.state.session = session('t', 'ADA@example.com');
    restorePerformanceHistory(test.app);
    expect(test.app.state.performanceHistory).toEqual(cached);
    test.app.state.performanceHistory = { ...cached, revision: 5 };
    persistPerformanceHistory(test.app);
    expect(JSON.parse(test.store.getItem('tarnvelle-performance-history:ada%40example.com')!).revision).toBe(5);
  });

  it('keeps the state cache when the stored one is corrupt', () => {
    const test = createTestApp({ store: { 'tarnvelle-performance-history:ada%40example.com': 'garbage' } });
    test.app.state.session = session();
    const before = test.app.state.performanceHistory;
    restorePerformanceHistory(test.app);
    expect(test.app.state.performanceHistory).toBe(before);
  });
});

describe('replacing the cache with a download', () => {
  it('keeps one snapshot per revision and one point per day, the later repeat winning, in order', () => {
    const answer: PerformanceHistoryResponse = {
      revision: 3,
      snapshots: [snapshot(3, '2025-01-03', 'first'), snapshot(1, '2025-01-01'), snapshot(3, '2025-01-03', 'second')],
      benchmark: [
        { date: '2025-01-02', value: 1 },
        { date: '2025-01-01', value: 2 },
        { date: '2025-01-02', value: 3 },
      ],
      status: 'ready',
      current_snapshot: null,
      eligible_from: '2025-01-01',
    };
    const cache = historyFromAnswer(answer);
    expect(cache.snapshots.map((item) => [item.revision, item.payload.cash_balances[0]!.broker])).toEqual([
      [1, ''],
      [3, 'second'],
    ]);
    expect(cache.benchmark).toEqual([
      { date: '2025-01-01', value: 2 },
      { date: '2025-01-02', value: 3 },
    ]);
    expect(Object.keys(cache)).toEqual(['revision', 'snapshots', 'benchmark', 'status', 'eligible_from']);
  });
});

describe('performanceStatus', () => {
  it.each([
    ['the service status', { revision: 0, snapshots: [], benchmark: [], status: 'insufficient_history' as const }, 0, 'insufficient_history'],
    ['ready without status when there are transactions', { revision: 0, snapshots: [], benchmark: [] }, 1, 'ready'],
    ['unknown without status and transactions', { revision: 0, snapshots: [], benchmark: [] }, 0, 'unknown'],
  ])('is %s', (_case, performanceHistory, transactionCount, expected) => {
    const transactions = Array.from({ length: transactionCount }, () => ({}) as never);
    expect(performanceStatus({ performanceHistory, transactions })).toBe(expected);
  });
});
