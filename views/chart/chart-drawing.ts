// The chart as shapes: grid, both lines, the markers' group, the hidden crosshair and the date
// labels.

import type { Shape } from '../svg';
import type { TrendModel } from './model';
import { gridTicks, linePath } from './scales';

export interface ChartLabels {
  date(time: number): string;
  /** The tooltip of the marker of a market day (midnight UTC) grouping `count` transactions. */
  markerTitle(time: number, count: number): string;
  /** A grid line's label; percent to one decimal when absent. */
  axis?(value: number): string;
}

const LABEL_RIGHT = 44;
const LABEL_DROP = 4;
const DATE_LABEL_RISE = 7;

function text(attributes: Shape['attributes'], content: string): Shape {
  return { tag: 'text', attributes, text: content };
}

export function chartShapes(model: TrendModel, labels: ChartLabels): Shape[] {
  const { layout, scales } = model;
  const grid: Shape[] = gridTicks(scales, labels.axis).flatMap((tick) => [
    { tag: 'line', attributes: { class: 'trend-grid-line', x1: layout.plotLeft, x2: layout.plotRight, y1: tick.y, y2: tick.y } },
    text({ class: 'trend-axis-label', x: LABEL_RIGHT, y: tick.y + LABEL_DROP, 'text-anchor': 'end' }, tick.label),
  ]);
  const crosshair: Shape = {
    tag: 'g',
    attributes: { class: 'trend-crosshair', visibility: 'hidden' },
    children: [
      { tag: 'line', attributes: { class: 'trend-crosshair-x', x1: 0, x2: 0, y1: layout.plotTop, y2: layout.plotBottom } },
      { tag: 'line', attributes: { class: 'trend-crosshair-y', x1: layout.plotLeft, x2: layout.plotRight, y1: 0, y2: 0 } },
      { tag: 'circle', attributes: { class: 'trend-crosshair-dot', cx: 0, cy: 0, r: 4.5 } },
    ],
  };
  const dateY = layout.height - DATE_LABEL_RISE;
  return [
    { tag: 'g', attributes: { class: 'trend-grid' }, children: grid },
    ...(model.invested.length > 0
      ? [{ tag: 'path', attributes: { class: 'trend-line trend-line-invested', d: linePath(model.invested, scales) } } as const]
      : []),
    { tag: 'path', attributes: { class: 'trend-line trend-line-account', d: linePath(model.account, scales) } },
    { tag: 'path', attributes: { class: 'trend-line trend-line-index', d: linePath(model.spx, scales) } },
    // Filled with the markers' elements (`drawMarkers`).
    { tag: 'g', attributes: { class: 'trend-markers' } },
    crosshair,
    text({ class: 'trend-date-label', x: layout.plotLeft, y: dateY, 'text-anchor': 'start' }, labels.date(scales.minX)),
    text({ class: 'trend-date-label', x: layout.plotRight, y: dateY, 'text-anchor': 'end' }, labels.date(scales.maxX)),
  ];
}
