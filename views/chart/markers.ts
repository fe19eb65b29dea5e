// Transaction markers: transactions grouped on the market day they count for.

import type { TransactionRecord } from '../../client/records';
import { parseTradeTime } from '../../client/transactions/trade-reading';
import { dayTime, type TimedPoint } from './series';

export interface TrendMarker {
  /** The market day, year-month-day. */
  readonly day: string;
  /** Midnight UTC of the market day. */
  readonly time: number;
  readonly transactions: readonly TransactionRecord[];
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, '0');
}

/**
 * The calendar date of a trade time in the machine's time zone, or null when it does not parse
 * as the list reads it (a text the list shows as stored gets no marker).
 */
export function transactionDay(tradedAt: string): string | null {
  let day = tradeDays.get(tradedAt);
  if (day === undefined) {
    const traded = parseTradeTime(tradedAt);
    day = traded === null ? null : `${pad(traded.getFullYear(), 4)}-${pad(traded.getMonth() + 1, 2)}-${pad(traded.getDate(), 2)}`;
    if (tradeDays.size >= REMEMBERED_DAYS) tradeDays.clear();
    tradeDays.set(tradedAt, day);
  }
  return day;
}

// Every render of the chart reads the same trade times again; each is parsed once.
const REMEMBERED_DAYS = 50_000;
const tradeDays = new Map<string, string | null>();

/** The first of the ascending dates on or after `day`, or undefined when all are earlier. */
function marketDayOf(marketDates: readonly string[], day: string): string | undefined {
  let low = 0;
  let high = marketDates.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (marketDates[middle]! < day) low = middle + 1;
    else high = middle;
  }
  return marketDates[low];
}

/**
 * Transactions from the range start on, each moved to the first index date on or after its trade
 * day (a weekend trade lands on the next trading day) and grouped by that day, groups in the
 * order their first transaction was met. Trades after the last index date are left out.
 */
export function groupTransactionsByMarketDay(
  transactions: readonly TransactionRecord[],
  marketDates: readonly string[],
  rangeStart: string,
): TrendMarker[] {
  const groups = new Map<string, TransactionRecord[]>();
  for (const transaction of transactions) {
    const day = transactionDay(transaction.traded_at);
    if (day === null || day < rangeStart) continue;
    const marketDay = marketDayOf(marketDates, day);
    if (marketDay === undefined) continue;
    const group = groups.get(marketDay);
    if (group) group.push(transaction);
    else groups.set(marketDay, [transaction]);
  }
  const markers: TrendMarker[] = [];
  for (const [day, grouped] of groups) {
    const time = dayTime(day);
    if (Number.isFinite(time)) markers.push({ day, time, transactions: grouped });
  }
  return markers;
}

/** Markers sit on the bottom edge of the plot. */
export function transactionMarkerY(plotBottom: number): number {
  return plotBottom;
}

/** The dates of the index series, the days transactions are moved onto. */
export function marketDates(spx: readonly TimedPoint[]): string[] {
  return spx.map((point) => point.date);
}
