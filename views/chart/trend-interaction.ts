// The pointer and keyboard read-out of a drawn chart, and the size watch that redraws it.
// A pointer move only searches the series and moves the crosshair: element positions are
// measured when the pointer enters and again after a scroll or resize, never per move.

import { replaceChildren, h } from '../dom';
import { readingAt, readingUnderPointer, steppedTime, type TrendReading } from './model';
import { readoutRows } from './readout';
import { chartWidthFor } from './scales';
import { drawnTrends, type TrendIntents } from './trend-panel';
import { trendTexts } from './trend-texts';

const READOUT_OFFSET_X = 14;
const READOUT_OFFSET_Y = 18;
const READOUT_MIN_TOP = 48;
const READOUT_EDGE = 8;
const READOUT_RESERVE = 230;
/** Width moves of up to this many units keep the drawn chart (no render loop with the panel). */
const WIDTH_TOLERANCE = 2;

export interface TrendInteraction {
  stop(): void;
}

interface Boxes {
  chart: DOMRect;
  panel: DOMRect;
  panelWidth: number;
}

export function setupTrendInteraction(panel: HTMLElement | null, on: Pick<TrendIntents, 'redraw'>): TrendInteraction | null {
  const drawn = panel ? drawnTrends.get(panel) : undefined;
  const chartBox = panel?.querySelector<HTMLElement>('.trend-chart-box');
  const svg = chartBox?.querySelector<SVGSVGElement>('svg.trend-chart');
  const readout = panel?.querySelector<HTMLElement>('.trend-readout');
  const crosshair = svg?.querySelector<SVGGElement>('.trend-crosshair');
  if (!panel || !drawn || !chartBox || !svg || !readout || !crosshair) return null;
  const { model, view } = drawn;
  const { layout } = model;
  const texts = trendTexts(view, model.unit);
  const [vertical, horizontal] = Array.from(crosshair.querySelectorAll('line'));
  const dot = crosshair.querySelector('circle')!;

  let boxes: Boxes | null = null;
  const measure = (): Boxes => {
    boxes ??= { chart: svg.getBoundingClientRect(), panel: panel.getBoundingClientRect(), panelWidth: panel.clientWidth };
    return boxes;
  };
  const forget = (): void => {
    boxes = null;
  };

  const hide = (): void => {
    crosshair.setAttribute('visibility', 'hidden');
    readout.hidden = true;
  };

  let shownTime: number | undefined;
  const show = (reading: TrendReading, panelX: number, panelY: number, panelWidth: number): void => {
    shownTime = reading.time;
    const x = String(Math.round(reading.x * 10) / 10);
    const y = String(Math.round(reading.y * 10) / 10);
    vertical!.setAttribute('x1', x);
    vertical!.setAttribute('x2', x);
    horizontal!.setAttribute('y1', y);
    horizontal!.setAttribute('y2', y);
    dot.setAttribute('cx', x);
    dot.setAttribute('cy', y);
    crosshair.setAttribute('visibility', 'visible');
    replaceChildren(
      readout,
      ...readoutRows(reading, texts).map((row) => h('div', { class: `trend-readout-${row.kind}` }, row.text)),
    );
    readout.style.left = `${Math.max(READOUT_EDGE, Math.min(panelX + READOUT_OFFSET_X, panelWidth - READOUT_RESERVE))}px`;
    readout.style.top = `${Math.max(panelY - READOUT_OFFSET_Y, READOUT_MIN_TOP)}px`;
    readout.hidden = false;
  };

  const onPointerMove = (event: PointerEvent): void => {
    const { chart, panel: panelBox, panelWidth } = measure();
    const scale = chart.width > 0 ? layout.width / chart.width : 1;
    const px = (event.clientX - chart.left) * scale;
    const py = (event.clientY - chart.top) * scale;
    const reading = readingUnderPointer(model, px, py);
    if (!reading) {
      hide();
      return;
    }
    readout.setAttribute('aria-live', 'off');
    show(reading, event.clientX - panelBox.left, event.clientY - panelBox.top, panelWidth);
  };

  const onKey = (event: KeyboardEvent): void => {
    let time: number | undefined;
    if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
      time = steppedTime(model, shownTime, event.key === 'ArrowRight' ? 1 : -1);
    } else if (event.key === 'Home' || event.key === 'End') {
      time = event.key === 'Home' ? model.steps[0] : model.steps.at(-1);
    } else if (event.key === 'Escape' && !readout.hidden) {
      hide();
      event.preventDefault();
      return;
    } else {
      return;
    }
    event.preventDefault();
    if (time === undefined) return;
    const reading = readingAt(model, time, false);
    const { chart, panel: panelBox, panelWidth } = measure();
    const scale = layout.width > 0 ? chart.width / layout.width : 1;
    readout.setAttribute('aria-live', 'polite');
    show(
      reading,
      chart.left - panelBox.left + reading.x * scale,
      chart.top - panelBox.top + reading.y * scale,
      panelWidth,
    );
  };

  let redrawing = false;
  const observer = new ResizeObserver(() => {
    forget();
    if (redrawing || !panel.isConnected) return;
    if (Math.abs(chartWidthFor(panel.clientWidth) - layout.width) > WIDTH_TOLERANCE) {
      redrawing = true;
      on.redraw();
    }
  });
  observer.observe(panel);

  const onLeave = (): void => {
    hide();
    shownTime = undefined;
  };
  svg.addEventListener('pointerenter', forget);
  svg.addEventListener('pointermove', onPointerMove);
  svg.addEventListener('pointerleave', onLeave);
  chartBox.addEventListener('keydown', onKey);
  chartBox.addEventListener('blur', onLeave);
  window.addEventListener('scroll', forget, { capture: true, passive: true });

  return {
    stop() {
      observer.disconnect();
      window.removeEventListener('scroll', forget, { capture: true });
    },
  };
}
