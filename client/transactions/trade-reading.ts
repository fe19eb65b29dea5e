// How a stored transaction is read wherever it is shown or counted: its side and its instant.
// The list, the chart's markers and read-out, and the performance range start all use these,
// so a record never reads one way in one place and another way elsewhere.

import type { TransactionRecord } from '../records';

export type TransactionSide = 'buy' | 'sell';

/** "BUY" is a buy; every other type (SELL, or anything the service may send) reads as a sell. */
export function transactionSide(type: TransactionRecord['transaction_type'] | string | null | undefined): TransactionSide {
  return type === 'BUY' ? 'buy' : 'sell';
}

const ISO_DATE_TIME = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)(Z|[+-]\d{2}:?\d{2})?$/i;

/**
 * The instant of a stored `traded_at`, or null when the text is not an ISO date-time (a date
 * with a time, optionally seconds, fraction and offset; without an offset it is local time).
 */
export function parseTradeTime(stored: string | null | undefined): Date | null {
  if (typeof stored !== 'string') return null;
  const match = ISO_DATE_TIME.exec(stored.trim());
  if (!match) return null;
  const [, day, time, zone] = match;
  let offset = zone ?? '';
  if (/^[+-]\d{4}$/.test(offset)) offset = `${offset.slice(0, 3)}:${offset.slice(3)}`;
  const instant = new Date(`${day}T${time}${offset.toUpperCase()}`);
  if (Number.isNaN(instant.getTime())) return null;
  // Date rolls impossible days over (31 April becomes 1 May): only real calendar days count.
  const [year, month, date] = day!.split('-').map(Number);
  const check = new Date(Date.UTC(year!, month! - 1, date!));
  if (check.getUTCMonth() !== month! - 1 || check.getUTCDate() !== date) return null;
  return instant;
}
