// Everything the chart and its read-out are drawn from, computed once per render.

import type { MoneyComparison } from '../../client/performance/money-comparison-types';
import type { PerformanceResponse, TransactionRecord } from '../../client/records';
import { groupTransactionsByMarketDay, marketDates, type TrendMarker } from './markers';
import { nearestMarkerWithin, nearestTrendPoint } from './nearest';
import {
  snapDistance,
  trendChartLayout,
  trendScales,
  type TrendChartLayout,
  type TrendScales,
} from './scales';
import { alignedTrendSeries, timedSeries, type TimedPoint } from './series';

/** What the chart's values are: returns in percent, or US-dollar amounts. */
export type TrendUnit = 'percent' | 'money';

export interface TrendModel {
  readonly unit: TrendUnit;
  readonly layout: TrendChartLayout;
  readonly scales: TrendScales;
  readonly account: readonly TimedPoint[];
  readonly spx: readonly TimedPoint[];
  /** The net money put in (money charts only; empty otherwise). */
  readonly invested: readonly TimedPoint[];
  /** Markers within the drawn time span. */
  readonly markers: readonly TrendMarker[];
  readonly snapTime: number;
  /** Every point time of both series, ascending and without repeats: the keyboard's steps. */
  readonly steps: readonly number[];
}

function mergedTimes(a: readonly TimedPoint[], b: readonly TimedPoint[]): number[] {
  const times: number[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    const next = j >= b.length || (i < a.length && a[i]!.time <= b[j]!.time) ? a[i++]!.time : b[j++]!.time;
    if (times.length === 0 || times[times.length - 1]! < next) times.push(next);
  }
  return times;
}

export function trendModel(
  series: PerformanceResponse,
  transactions: readonly TransactionRecord[],
  rangeStart: string,
  width: number,
): TrendModel {
  const fullSpx = timedSeries(series.spx);
  const { account, spx } = alignedTrendSeries(timedSeries(series.account), fullSpx);
  const layout = trendChartLayout(width);
  const scales = trendScales(layout, [account, spx]);
  const markers = groupTransactionsByMarketDay(transactions, marketDates(fullSpx), rangeStart).filter(
    (marker) => marker.time >= scales.minX && marker.time <= scales.maxX,
  );
  return {
    unit: 'percent',
    layout,
    scales,
    account,
    spx,
    invested: [],
    markers,
    snapTime: snapDistance(layout, scales),
    steps: mergedTimes(account, spx),
  };
}

/** Points of one member of the comparison's series; points without a finite amount are left out. */
function amountSeries(
  points: MoneyComparison['series'],
  member: 'account_value' | 'twin_value' | 'net_invested',
): TimedPoint[] {
  return timedSeries(points.map((point) => ({ date: point.date, value_percent: point[member] as number })));
}

/**
 * The money chart: the account's value, its index twin's value and the net money put in, as
 * US-dollar amounts (the labels convert them); markers on the twin's market days.
 */
export function moneyTrendModel(
  comparison: MoneyComparison,
  transactions: readonly TransactionRecord[],
  rangeStart: string,
  width: number,
): TrendModel {
  const account = amountSeries(comparison.series, 'account_value');
  const spx = amountSeries(comparison.series, 'twin_value');
  const invested = amountSeries(comparison.series, 'net_invested');
  const layout = trendChartLayout(width);
  const scales = trendScales(layout, [account, spx, invested], false);
  const markers = groupTransactionsByMarketDay(transactions, marketDates(spx), rangeStart).filter(
    (marker) => marker.time >= scales.minX && marker.time <= scales.maxX,
  );
  return {
    unit: 'money',
    layout,
    scales,
    account,
    spx,
    invested,
    markers,
    snapTime: snapDistance(layout, scales),
    steps: mergedTimes(mergedTimes(account, spx).map((time) => ({ date: '', value: 0, time })), invested),
  };
}

export interface TrendReading {
  readonly time: number;
  /** Crosshair position in chart units. */
  readonly x: number;
  readonly y: number;
  readonly account?: TimedPoint;
  readonly spx?: TimedPoint;
  readonly invested?: TimedPoint;
  /** The marker on the chosen day, also when the day was chosen through a point. */
  readonly marker?: TrendMarker;
  readonly snappedToMarker: boolean;
}

function pointAt(points: readonly TimedPoint[], time: number): TimedPoint | undefined {
  const nearest = nearestTrendPoint(points, time);
  return nearest && nearest.time === time ? nearest : undefined;
}

/** The reading for a chosen time. */
export function readingAt(model: TrendModel, time: number, snappedToMarker: boolean): TrendReading {
  const account = pointAt(model.account, time);
  const spx = pointAt(model.spx, time);
  const invested = pointAt(model.invested, time);
  const marker = model.markers.find((candidate) => candidate.time === time);
  const value = snappedToMarker ? model.scales.minY : (account?.value ?? spx?.value ?? 0);
  return {
    time,
    x: model.scales.x(time),
    y: model.scales.y(value),
    ...(account ? { account } : {}),
    ...(spx ? { spx } : {}),
    ...(invested ? { invested } : {}),
    ...(marker ? { marker } : {}),
    snappedToMarker,
  };
}

/** The reading under a pointer at chart position `px`, `py`; undefined outside the plot or without points. */
export function readingUnderPointer(model: TrendModel, px: number, py: number): TrendReading | undefined {
  const { layout, scales } = model;
  if (px < layout.plotLeft || px > layout.plotRight || py < layout.plotTop || py > layout.plotBottom) return undefined;
  const target = scales.timeAt(px);
  const marker = nearestMarkerWithin(model.markers, target, model.snapTime);
  if (marker) return readingAt(model, marker.time, true);
  const account = nearestTrendPoint(model.account, target);
  const spx = nearestTrendPoint(model.spx, target);
  let chosen: TimedPoint | undefined = account ?? spx;
  if (account && spx && Math.abs(spx.time - target) < Math.abs(account.time - target)) chosen = spx;
  return chosen ? readingAt(model, chosen.time, false) : undefined;
}

/** The next keyboard step from the current time: -1 back, +1 forward, clamped at both ends. */
export function steppedTime(model: TrendModel, current: number | undefined, direction: -1 | 1): number | undefined {
  const { steps } = model;
  if (steps.length === 0) return undefined;
  if (current === undefined) return direction > 0 ? steps[0] : steps[steps.length - 1];
  const index = steps.indexOf(current);
  if (index < 0) {
    const nearest = nearestTrendPoint(steps.map((time) => ({ time })), current);
    return nearest?.time;
  }
  return steps[Math.min(steps.length - 1, Math.max(0, index + direction))];
}
