// "Your money in the index": the host compares the account with a twin that put every
// deposit and withdrawal into the S&P 500 on its day. Computed beside each range's
// percentage series, from the same snapshots, benchmark points and range start.

import { renderWorkspace } from '../app';
import { errorMessage } from '../errors';
import type { PerformanceHistoryCache, PerformanceRange } from '../records';
import type { App } from '../state';
import type {
  MoneyComparison,
  MoneyComparisonArgs,
  MoneyComparisonPoint,
  MoneyFlow,
} from './money-comparison-types';

function numberOrNull(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function textOrEmpty(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function objects(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value)
    ? value.filter((item): item is Record<string, unknown> => typeof item === 'object' && item !== null)
    : [];
}

/** The host's answer read defensively: a member of the wrong type counts as absent (null). */
export function readMoneyComparison(answer: unknown): MoneyComparison {
  const record = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  const flows: MoneyFlow[] = objects(record.flows).map((flow) => ({
    date: textOrEmpty(flow.date),
    amount: numberOrNull(flow.amount),
  }));
  const series: MoneyComparisonPoint[] = objects(record.series).map((point) => ({
    date: textOrEmpty(point.date),
    account_value: numberOrNull(point.account_value),
    twin_value: numberOrNull(point.twin_value),
    net_invested: numberOrNull(point.net_invested),
  }));
  return {
    flows,
    account_value: numberOrNull(record.account_value),
    twin_value: numberOrNull(record.twin_value),
    money_gap: numberOrNull(record.money_gap),
    pme: numberOrNull(record.pme),
    account_mwr: numberOrNull(record.account_mwr),
    twin_mwr: numberOrNull(record.twin_mwr),
    direct_alpha: numberOrNull(record.direct_alpha),
    annualised: record.annualised === true,
    days: numberOrNull(record.days),
    adjusted_days: Array.isArray(record.adjusted_days)
      ? record.adjusted_days.filter((day): day is string => typeof day === 'string')
      : [],
    series,
  };
}

/**
 * Computes the comparison of `range` with the arguments its percentage series was asked
 * with. The range shows "being computed" only while it has no entry, so a recomputation keeps
 * the entry it has until the new one arrives. A failure is kept as the range's entry; a result
 * from a history that was replaced meanwhile (a download, a sign-out or a new sign-in) is
 * dropped. Never fails.
 */
export async function calculateMoneyComparison(
  app: App,
  range: PerformanceRange,
  args: MoneyComparisonArgs,
): Promise<void> {
  const { state } = app;
  const history: PerformanceHistoryCache = state.performanceHistory;
  const token = state.session?.access_token ?? null;
  const entries = state.moneyComparisonByRange;
  if (!entries[range]) entries[range] = { status: 'pending' };
  let entry: NonNullable<typeof entries[PerformanceRange]>;
  try {
    const answer: unknown = await app.bridge.invoke('calculate_money_comparison', args);
    entry = { status: 'ready', result: readMoneyComparison(answer) };
  } catch (failure) {
    entry = { status: 'failed', failure: errorMessage(failure) };
  }
  if (state.performanceHistory !== history || (state.session?.access_token ?? null) !== token) return;
  if (state.moneyComparisonByRange !== entries) return;
  entries[range] = entry;
  if (range === state.performanceRange) renderWorkspace(app);
}
