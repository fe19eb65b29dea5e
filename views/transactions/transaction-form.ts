// The rules of the transaction form, in the order the editor applies them: the trade time
// (a local date and time, never on a weekend), its offset, then the numbers and the required
// texts.

import { text } from '../../client/i18n/text';
import type { TransactionCreateInput, TransactionType } from '../../client/records';
import { numeric, value, type FieldSource } from '../editors/form-values';
import { failure, success, type Outcome } from '../editors/outcome';
import { isoLocal, parseFieldTime, type LocalDateTime } from './trade-time-field';

export type { LocalDateTime };

/** Minutes east of UTC of the local time zone at a local date and time. */
export type OffsetAt = (time: LocalDateTime) => number;

export const localOffsetAt: OffsetAt = (time) =>
  -new Date(time.year, time.month - 1, time.day, time.hour, time.minute, time.second).getTimezoneOffset();

// What the date-time control gives: date "T" time to the minute, optionally seconds and a fraction.
const LOCAL_DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,3})?)?$/;

function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

export function parseLocalDateTime(raw: string): LocalDateTime | null {
  const match = LOCAL_DATE_TIME.exec(raw);
  if (!match) return null;
  const [year, month, day, hour, minute, second] = match.slice(1, 7).map((part) => Number(part ?? '0')) as [
    number, number, number, number, number, number,
  ];
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  if (hour > 23 || minute > 59 || second > 59) return null;
  return { year, month, day, hour, minute, second };
}

/** Saturday or Sunday of the local calendar: the day as written, whatever the market's zone. */
export function isWeekend(time: LocalDateTime): boolean {
  const weekday = new Date(Date.UTC(time.year, time.month - 1, time.day)).getUTCDay();
  return weekday === 0 || weekday === 6;
}

/** "+08:00", "-05:00", "+00:00": the sign is "+" at and east of UTC. */
export function formatOffset(minutesEast: number): string {
  const sign = minutesEast >= 0 ? '+' : '-';
  const magnitude = Math.abs(Math.round(minutesEast));
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${sign}${pad(Math.floor(magnitude / 60))}:${pad(magnitude % 60)}`;
}

/** The field's text, seconds added when it stops at the minute, then the local offset. */
export function tradedAt(raw: string, time: LocalDateTime, offsetAt: OffsetAt): string {
  const withSeconds = raw.length === 16 ? `${raw}:00` : raw;
  return withSeconds + formatOffset(offsetAt(time));
}

/**
 * Reads the form. The trade time field holds ISO local text or the text the field shows in the
 * interface's locale (`localeTag`, the language itself when absent); the latter is sent on as
 * ISO local text with seconds.
 */
export function transactionFromForm(
  source: FieldSource,
  language: string,
  offsetAt: OffsetAt = localOffsetAt,
  localeTag: string = language,
): Outcome<TransactionCreateInput> {
  const typed = value(source, 'traded_at');
  let rawTime = typed;
  let time = parseLocalDateTime(typed);
  if (!time) {
    time = parseFieldTime(typed, localeTag);
    if (time) rawTime = isoLocal(time);
  }
  if (!time) return failure(text('transactionValidation', language));
  if (isWeekend(time)) return failure(text('marketClosedWeekend', language));
  const traded = tradedAt(rawTime, time, offsetAt);

  const quantity = numeric(source, 'quantity', language);
  if (!quantity.ok) return quantity;
  const price = numeric(source, 'price', language);
  if (!price.ok) return price;
  const commission = numeric(source, 'commission', language);
  if (!commission.ok) return commission;

  const payload: TransactionCreateInput = {
    broker: value(source, 'broker'),
    market: value(source, 'market'),
    code: value(source, 'code').toUpperCase(),
    transaction_type: (value(source, 'transaction_type') === 'SELL' ? 'SELL' : 'BUY') as TransactionType,
    quantity: quantity.value,
    price: price.value,
    commission: commission.value,
    currency: value(source, 'currency'),
    sector: value(source, 'sector'),
    sub_sector: value(source, 'sub_sector'),
    traded_at: traded,
    reason: value(source, 'reason'),
  };
  if (
    !payload.broker ||
    !payload.code ||
    !(payload.quantity > 0) ||
    !(payload.price > 0) ||
    payload.commission < 0 ||
    !Number.isFinite(payload.quantity + payload.price + payload.commission)
  ) {
    return failure(text('transactionValidation', language));
  }
  return success(payload);
}

/** The control's starting value: the current local date and time, cut to the minute. */
export function localMinute(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}T${pad(now.getHours())}:${pad(
    now.getMinutes(),
  )}`;
}
