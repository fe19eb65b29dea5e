// The first day of a performance range: the calendar start in UTC, moved later to the first
// trade and to the service's first eligible day.

import type { PerformanceRange, TransactionRecord } from '../records';
import { parseTradeTime } from '../transactions/trade-reading';

const EPOCH_DAY = '1970-01-01';

function pad(value: number, width: number): string {
  return String(value).padStart(width, '0');
}

function utcDay(instant: Date): string {
  return `${pad(instant.getUTCFullYear(), 4)}-${pad(instant.getUTCMonth() + 1, 2)}-${pad(instant.getUTCDate(), 2)}`;
}

function localDay(instant: Date): string {
  return `${pad(instant.getFullYear(), 4)}-${pad(instant.getMonth() + 1, 2)}-${pad(instant.getDate(), 2)}`;
}

/** Calendar start of a range; a day the target month lacks rolls into the next month. */
export function calendarStart(range: PerformanceRange, now: Date): string {
  if (range === 'all') return EPOCH_DAY;
  const start = new Date(now.getTime());
  if (range === 'ytd') start.setUTCMonth(0, 1);
  else if (range === '1y') start.setUTCFullYear(start.getUTCFullYear() - 1);
  else start.setUTCMonth(start.getUTCMonth() - (range === '3m' ? 3 : 1));
  return utcDay(start);
}

/** Earliest local trade day of the transactions; times the list cannot read are skipped. */
export function firstTradeDay(transactions: readonly Pick<TransactionRecord, 'traded_at'>[]): string | null {
  let first: string | null = null;
  for (const transaction of transactions) {
    const traded = parseTradeTime(transaction.traded_at);
    if (traded === null) continue;
    const day = localDay(traded);
    if (first === null || day < first) first = day;
  }
  return first;
}

export function rangeStart(
  range: PerformanceRange,
  now: Date,
  transactions: readonly Pick<TransactionRecord, 'traded_at'>[],
  eligibleFrom: string | null | undefined,
): string {
  let start = calendarStart(range, now);
  const firstTrade = firstTradeDay(transactions);
  if (firstTrade !== null && firstTrade > start) start = firstTrade;
  if (eligibleFrom && eligibleFrom > start) start = eligibleFrom;
  return start;
}
