// The two return series as timed points, cut to the span they share.

import type { PerformancePoint } from '../../client/records';

export interface TimedPoint {
  readonly date: string;
  readonly value: number;
  /** Midnight UTC of the date, in milliseconds. */
  readonly time: number;
}

function digits(text: string, from: number, count: number): number {
  let value = 0;
  for (let i = from; i < from + count; i += 1) {
    const digit = text.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9) return Number.NaN;
    value = value * 10 + digit;
  }
  return value;
}

function daysInMonth(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

/** Midnight UTC of a year-month-day text, or NaN when it is not a calendar date. */
export function dayTime(date: string): number {
  // Read by hand: this runs for every point of both series on every render.
  if (date.length !== 10 || date.charCodeAt(4) !== 45 || date.charCodeAt(7) !== 45) return Number.NaN;
  const year = digits(date, 0, 4);
  const month = digits(date, 5, 2);
  const day = digits(date, 8, 2);
  if (!(month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month))) return Number.NaN;
  return daysFromEpoch(year, month, day) * DAY_MS;
}

const DAY_MS = 86_400_000;

/**
 * Days from 1970-01-01 to a proleptic Gregorian date, counted in 400-year eras that start on
 * 1 March so the leap day ends each year. Arithmetic rather than a Date per point; years 0 to
 * 99 stay as they are.
 */
function daysFromEpoch(year: number, month: number, day: number): number {
  const marchYear = month <= 2 ? year - 1 : year;
  const era = Math.floor(marchYear / 400);
  const yearOfEra = marchYear - era * 400;
  const dayOfYear = Math.floor((153 * (month > 2 ? month - 3 : month + 9) + 2) / 5) + day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146_097 + dayOfEra - 719_468;
}

/** Points with their times; a point whose date does not parse cannot be placed and is left out. */
export function timedSeries(points: readonly PerformancePoint[]): TimedPoint[] {
  const timed: TimedPoint[] = [];
  for (const point of points) {
    const time = dayTime(point.date);
    if (Number.isFinite(time) && Number.isFinite(point.value_percent)) {
      timed.push({ date: point.date, value: point.value_percent, time });
    }
  }
  return timed;
}

export interface AlignedSeries {
  readonly account: TimedPoint[];
  readonly spx: TimedPoint[];
}

function span(points: readonly TimedPoint[]): [number, number] {
  let first = Number.POSITIVE_INFINITY;
  let last = Number.NEGATIVE_INFINITY;
  for (const point of points) {
    if (point.time < first) first = point.time;
    if (point.time > last) last = point.time;
  }
  return [first, last];
}

/** Both series cut to their shared date span; used unchanged when either is empty or they do not overlap. */
export function alignedTrendSeries(account: readonly TimedPoint[], spx: readonly TimedPoint[]): AlignedSeries {
  if (account.length === 0 || spx.length === 0) return { account: [...account], spx: [...spx] };
  const [accountFirst, accountLast] = span(account);
  const [spxFirst, spxLast] = span(spx);
  const from = Math.max(accountFirst, spxFirst);
  const to = Math.min(accountLast, spxLast);
  if (!(from <= to)) return { account: [...account], spx: [...spx] };
  const within = (point: TimedPoint): boolean => point.time >= from && point.time <= to;
  return { account: account.filter(within), spx: spx.filter(within) };
}
