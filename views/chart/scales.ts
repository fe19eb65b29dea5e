// Chart geometry: the layout in chart units, the time and percent scales, and the grid ticks.

import type { TimedPoint } from './series';

export const CHART_HEIGHT = 220;
export const MARGIN = { left: 52, right: 12, top: 8, bottom: 24 } as const;
export const MIN_CHART_WIDTH = 640;
/** The panel's padding on both sides. */
const PANEL_PADDING = 32;

export interface TrendChartLayout {
  readonly width: number;
  readonly height: number;
  readonly plotLeft: number;
  readonly plotRight: number;
  readonly plotTop: number;
  readonly plotBottom: number;
}

/** The chart width for a panel of the given inner width (padding included). */
export function chartWidthFor(panelWidth: number): number {
  return Math.max(MIN_CHART_WIDTH, Math.round(panelWidth - PANEL_PADDING));
}

export function trendChartLayout(width: number): TrendChartLayout {
  return {
    width,
    height: CHART_HEIGHT,
    plotLeft: MARGIN.left,
    plotRight: width - MARGIN.right,
    plotTop: MARGIN.top,
    plotBottom: CHART_HEIGHT - MARGIN.bottom,
  };
}

export interface TrendScales {
  readonly minX: number;
  readonly maxX: number;
  readonly minY: number;
  readonly maxY: number;
  x(time: number): number;
  y(value: number): number;
  /** The time at a horizontal chart position. */
  timeAt(x: number): number;
}

/**
 * The scales of the series. The value scale contains 0 unless `includeZero` is false (the
 * money lines, which would otherwise lie flat near the top of a scale from zero).
 */
export function trendScales(
  layout: TrendChartLayout,
  series: readonly (readonly TimedPoint[])[],
  includeZero = true,
): TrendScales {
  let minX = Number.POSITIVE_INFINITY;
  let maxX = Number.NEGATIVE_INFINITY;
  let rawMin = includeZero ? 0 : Number.POSITIVE_INFINITY;
  let rawMax = includeZero ? 0 : Number.NEGATIVE_INFINITY;
  for (const points of series) {
    for (const point of points) {
      if (point.time < minX) minX = point.time;
      if (point.time > maxX) maxX = point.time;
      if (point.value < rawMin) rawMin = point.value;
      if (point.value > rawMax) rawMax = point.value;
    }
  }
  if (!Number.isFinite(minX)) {
    minX = 0;
    maxX = 0;
  }
  if (!Number.isFinite(rawMin)) {
    rawMin = 0;
    rawMax = 0;
  }
  const padding = Math.max((rawMax - rawMin) * 0.12, 1);
  const minY = rawMin - padding;
  const maxY = rawMax + padding;
  const plotWidth = layout.plotRight - layout.plotLeft;
  const plotHeight = layout.plotBottom - layout.plotTop;
  const timeSpan = Math.max(maxX - minX, 1);
  return {
    minX,
    maxX,
    minY,
    maxY,
    x: (time) => layout.plotLeft + ((time - minX) / timeSpan) * plotWidth,
    y: (value) => layout.plotTop + ((maxY - value) / (maxY - minY)) * plotHeight,
    timeAt: (x) => minX + ((x - layout.plotLeft) / plotWidth) * (maxX - minX),
  };
}

export interface GridTick {
  readonly value: number;
  readonly y: number;
  readonly label: string;
}

const percentLabel = (value: number): string => `${value.toFixed(1)}%`;

/**
 * Five horizontal grid lines from the top of the scale to its bottom, labelled to one decimal
 * as percentages unless another label is given.
 */
export function gridTicks(scales: TrendScales, label: (value: number) => string = percentLabel): GridTick[] {
  return [0, 1, 2, 3, 4].map((i) => {
    const value = scales.maxY - ((scales.maxY - scales.minY) * i) / 4;
    return { value, y: scales.y(value), label: label(value) };
  });
}

/** The time distance that 16 chart units cover. */
export function snapDistance(layout: TrendChartLayout, scales: TrendScales): number {
  return ((scales.maxX - scales.minX) / Math.max(layout.plotRight - layout.plotLeft, 1)) * 16;
}

/** Vector path data through the points, coordinates to one decimal; empty below two points. */
export function linePath(points: readonly TimedPoint[], scales: TrendScales): string {
  if (points.length < 2) return '';
  const parts: string[] = new Array(points.length);
  for (let i = 0; i < points.length; i += 1) {
    const point = points[i]!;
    parts[i] = `${i === 0 ? 'M' : 'L'}${oneDecimalText(scales.x(point.time))} ${oneDecimalText(scales.y(point.value))}`;
  }
  return parts.join('');
}

/** Beyond this many tenths a number's own text may use an exponent; below it both texts agree. */
const PLAIN_TENTHS_LIMIT = 1e15;

/**
 * The text of a value rounded to one decimal, as `String(Math.round(value * 10) / 10)` gives it,
 * built from whole tenths: turning an integer into text is much cheaper than a fraction, and a
 * drawn line has thousands of coordinates.
 */
export function oneDecimalText(value: number): string {
  const tenths = Math.round(value * 10);
  if (!(Math.abs(tenths) < PLAIN_TENTHS_LIMIT)) return String(tenths / 10);
  const size = Math.abs(tenths);
  const fraction = size % 10;
  const whole = (size - fraction) / 10;
  const sign = tenths < 0 ? '-' : '';
  return fraction === 0 ? `${sign}${whole}` : `${sign}${whole}.${fraction}`;
}
