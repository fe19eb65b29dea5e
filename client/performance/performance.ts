// Computing a range from the cached history and downloading the history anew.

import { renderWorkspace } from '../app';
import { hasSession, type App } from '../state';
import { errorMessage } from '../errors';
import type {
  PerformanceRange,
  PerformanceResponse,
  TransactionRecord,
} from '../records';
import { performanceStatus, persistPerformanceHistory, replacePerformanceHistory } from './history-cache';
import { calculateMoneyComparison } from './money-comparison';
import { rangeStart } from './range-start';

export function performanceStart(
  app: App,
  range: PerformanceRange,
  transactions: readonly Pick<TransactionRecord, 'traded_at'>[] = app.state.transactions,
): string {
  return rangeStart(range, app.clock.now(), transactions, app.state.performanceHistory.eligible_from);
}

function storeRange(app: App, range: PerformanceRange, series: PerformanceResponse): void {
  app.state.performanceByRange[range] = series;
  if (range === app.state.performanceRange) renderWorkspace(app);
}

export async function calculatePerformanceRange(app: App, range: PerformanceRange): Promise<void> {
  const { state } = app;
  if (performanceStatus(state) !== 'ready') {
    storeRange(app, range, { account: [], spx: [] });
    return;
  }
  const history = state.performanceHistory;
  const snapshots = history.current_snapshot ? [...history.snapshots, history.current_snapshot] : history.snapshots;
  if (snapshots.length === 0 && history.benchmark.length === 0) return;
  const eligibleFrom = history.eligible_from ?? null;
  const kept = eligibleFrom === null ? snapshots : snapshots.filter((snapshot) => !(snapshot.date < eligibleFrom));
  const token = state.session?.access_token ?? null;
  const args = { snapshots: kept, benchmark: history.benchmark, from: performanceStart(app, range), eligibleFrom };
  const computing = app.bridge.invoke('calculate_performance_history', args);
  // The money comparison of the same range runs beside it and keeps its own failures.
  void calculateMoneyComparison(app, range, args);
  const series = await computing;
  // A result computed from a history that was replaced meanwhile (a download, a sign-out or a
  // new sign-in) would overwrite a newer one; it is dropped.
  if (state.performanceHistory !== history || (state.session?.access_token ?? null) !== token) return;
  storeRange(app, range, series);
}

/** Downloads the whole history, stores it and recomputes the selected range; one at a time. */
export async function loadPerformance(app: App, range: PerformanceRange): Promise<void> {
  const { state } = app;
  if (!state.session || state.performanceLoading) return;
  if (!state.performanceByRange[range]) {
    try {
      await calculatePerformanceRange(app, range);
    } catch {
      // The download below replaces a cache the host cannot compute from.
    }
    // Another download may have started, or the session ended, while the range was computed.
    if (!state.session || state.performanceLoading) return;
  }
  const token = state.session.access_token;
  state.performanceLoading = true;
  if (!state.performanceByRange[range]) renderWorkspace(app);
  try {
    const answer = await app.bridge.invoke('get_performance_history', {
      token,
      sinceRevision: 0,
      benchmarkFrom: null,
    });
    if (!hasSession(state, token)) return;
    replacePerformanceHistory(app, answer);
    persistPerformanceHistory(app);
    state.performanceByRange = {};
    state.moneyComparisonByRange = {};
    await calculatePerformanceRange(app, state.performanceRange);
  } catch (failure) {
    if (hasSession(state, token)) state.error = errorMessage(failure);
  } finally {
    if (hasSession(state, token)) {
      state.performanceLoading = false;
      renderWorkspace(app);
    }
  }
}
