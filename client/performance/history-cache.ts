// The performance history kept per user in local storage, so the chart can be drawn at start-up
// before any download.

import type {
  BenchmarkHistoryPoint,
  PerformanceHistoryCache,
  PerformanceHistoryResponse,
  PerformanceHistorySnapshot,
  PerformanceStatus,
} from '../records';
import type { App, AppState } from '../state';

export const PERFORMANCE_CACHE_PREFIX = 'tarnvelle-performance-history:';

/** The cache key of an address; letter case does not matter. Null when it cannot be encoded. */
export function performanceCacheKey(email: string): string | null {
  try {
    return PERFORMANCE_CACHE_PREFIX + encodeURIComponent(email.toLowerCase());
  } catch {
    // A lone surrogate cannot be written as UTF-8: no cache for such an address.
    return null;
  }
}

export function performanceHistoryStorageKey(state: Pick<AppState, 'session'>): string | null {
  return state.session ? performanceCacheKey(state.session.email) : null;
}

export function performanceStatus(state: Pick<AppState, 'performanceHistory' | 'transactions'>): PerformanceStatus {
  const status = state.performanceHistory.status;
  if (status !== undefined && status !== null) return status;
  return state.transactions.length > 0 ? 'ready' : 'unknown';
}

export function isHistoryCache(value: unknown): value is PerformanceHistoryCache {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const cache = value as Record<string, unknown>;
  return (
    typeof cache.revision === 'number' &&
    Number.isFinite(cache.revision) &&
    Array.isArray(cache.snapshots) &&
    Array.isArray(cache.benchmark)
  );
}

/** Parses a stored cache; anything that is not JSON of the right shape gives null. */
export function parseHistoryCache(stored: string | null): PerformanceHistoryCache | null {
  if (stored === null) return null;
  try {
    const parsed: unknown = JSON.parse(stored);
    return isHistoryCache(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

export function restorePerformanceHistory(app: App): void {
  const key = performanceHistoryStorageKey(app.state);
  if (key === null) return;
  let stored: string | null = null;
  try {
    stored = app.store.getItem(key);
  } catch {
    return;
  }
  const cache = parseHistoryCache(stored);
  if (cache) app.state.performanceHistory = cache;
}

/** Writes the state's cache under the user's key; a refused write fails with the store's text. */
export function persistPerformanceHistory(app: App): void {
  const key = performanceHistoryStorageKey(app.state);
  if (key === null) return;
  app.store.setItem(key, JSON.stringify(app.state.performanceHistory));
}

function latestBy<T, K>(items: readonly T[] | undefined, keyOf: (item: T) => K): T[] {
  const byKey = new Map<K, T>();
  for (const item of items ?? []) byKey.set(keyOf(item), item);
  return [...byKey.values()];
}

function present<T>(value: T | null | undefined): value is T {
  return value !== undefined && value !== null;
}

/** A downloaded history as the cache: one snapshot per revision and one point per day, the later repeat winning. */
export function historyFromAnswer(answer: PerformanceHistoryResponse): PerformanceHistoryCache {
  const snapshots = latestBy<PerformanceHistorySnapshot, number>(
    Array.isArray(answer.snapshots) ? answer.snapshots : [],
    (snapshot) => snapshot.revision,
  ).sort((a, b) => a.revision - b.revision);
  const benchmark = latestBy<BenchmarkHistoryPoint, string>(
    Array.isArray(answer.benchmark) ? answer.benchmark : [],
    (point) => point.date,
  ).sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  // Members in the stored order; optional ones only when the answer has them.
  return {
    revision: answer.revision,
    snapshots,
    ...(present(answer.current_snapshot) ? { current_snapshot: answer.current_snapshot } : {}),
    benchmark,
    ...(present(answer.status) ? { status: answer.status } : {}),
    ...(present(answer.eligible_from) ? { eligible_from: answer.eligible_from } : {}),
    ...(present(answer.transaction_count) ? { transaction_count: answer.transaction_count } : {}),
  };
}

export function replacePerformanceHistory(app: App, answer: PerformanceHistoryResponse): void {
  app.state.performanceHistory = historyFromAnswer(answer);
}
