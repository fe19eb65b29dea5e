// The two return series as timed points, cut to the span they share.

import type { PerformancePoint } from '../../client/records';

export interface TimedPoint {
  readonly date: string;
  readonly value: number;
  /** Midnight UTC of the date, in milliseconds. */
  readonly time: number;
}

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** Midnight UTC of a year-month-day text, or NaN when it is not a calendar date. */
export function dayTime(date: string): number {
  const match = DAY.exec(date);
  if (!match) return Number.NaN;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const time = Date.UTC(year, month - 1, day);
  const check = new Date(time);
  if (check.getUTCFullYear() !== year || check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) {
    return Number.NaN;
  }
  return time;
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
