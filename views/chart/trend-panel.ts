// The trend panel of the Transactions tab: header with range buttons, then a body by
// availability: a text box, or the legend and the chart with its hidden read-out.

import { text } from '../../client/i18n/text';
import { percent } from '../../client/i18n/format';
import type { LocaleSettings } from '../../client/i18n/locale';
import {
  PERFORMANCE_RANGES,
  type PerformanceRange,
  type PerformanceResponse,
  type PerformanceStatus,
  type TransactionRecord,
} from '../../client/records';
import { h } from '../dom';
import { drawing } from '../svg';
import { chartShapes } from './chart-drawing';
import { markerElements } from './marker-drawing';
import { trendModel, type TrendModel } from './model';
import { chartWidthFor } from './scales';
import { trendTexts } from './trend-texts';
import './trend-panel.css';

export interface TrendPanelView extends LocaleSettings {
  readonly performanceRange: PerformanceRange;
  readonly performanceLoading: boolean;
  readonly availability: PerformanceStatus;
  /** The selected range's series, when computed. */
  readonly series: PerformanceResponse | undefined;
  readonly transactions: readonly TransactionRecord[];
  /** First day of the selected range, where markers start. */
  readonly rangeStart: string;
}

export interface TrendIntents {
  chooseRange(range: PerformanceRange): void;
  /** Renders the workspace again (the panel's width moved). */
  redraw(): void;
}

/** What the interaction needs of a drawn chart. */
export interface DrawnTrend {
  readonly model: TrendModel;
  readonly view: TrendPanelView;
}

export const drawnTrends = new WeakMap<HTMLElement, DrawnTrend>();

/** The panel's inner width before this render, or the window's inner width − 38 without a panel. */
export function panelWidthBeforeRender(): number {
  const panel = document.querySelector<HTMLElement>('.trend-panel');
  return panel && panel.isConnected && panel.clientWidth > 0 ? panel.clientWidth : window.innerWidth - 38;
}

const RANGE_KEYS: Readonly<Record<PerformanceRange, string>> = {
  '1m': 'range_1m',
  '3m': 'range_3m',
  ytd: 'range_ytd',
  '1y': 'range_1y',
  all: 'range_all',
};

function header(view: TrendPanelView, on: TrendIntents): HTMLElement {
  const buttons = PERFORMANCE_RANGES.map((range) => {
    const button = h(
      'button',
      {
        type: 'button',
        class: range === view.performanceRange ? 'trend-range trend-range-active' : 'trend-range',
        'data-range': range,
        'aria-pressed': range === view.performanceRange ? 'true' : 'false',
      },
      text(RANGE_KEYS[range], view.language),
    );
    button.addEventListener('click', () => on.chooseRange(range));
    return button;
  });
  const title = text('trendAnalysis', view.language);
  return h(
    'div',
    { class: 'trend-header' },
    h('h2', { class: 'trend-title' }, title),
    h('div', { class: 'trend-ranges', role: 'group', 'aria-label': title }, ...buttons),
  );
}

function messageBox(message: string): HTMLElement {
  return h('div', { class: 'trend-empty' }, message);
}

function unknownBox(view: TrendPanelView): HTMLElement {
  return messageBox(text(view.performanceLoading ? 'loading' : 'empty', view.language));
}

function legend(view: TrendPanelView, model: TrendModel): HTMLElement {
  const last = (points: TrendModel['account']): number => points.at(-1)?.value ?? 0;
  return h(
    'div',
    { class: 'trend-legend' },
    h(
      'span',
      { class: 'trend-legend-item' },
      h('span', { class: 'trend-dot trend-dot-account', 'aria-hidden': 'true' }),
      text('myAccount', view.language),
      h('strong', { class: 'tabular' }, percent(last(model.account), true)),
    ),
    h(
      'span',
      { class: 'trend-legend-item' },
      h('span', { class: 'trend-dot trend-dot-index', 'aria-hidden': 'true' }),
      'SPX',
      h('strong', { class: 'tabular' }, percent(last(model.spx), true)),
    ),
  );
}

function chartBody(view: TrendPanelView, series: PerformanceResponse, panel: HTMLElement): HTMLElement[] {
  const width = chartWidthFor(panelWidthBeforeRender());
  const model = trendModel(series, view.transactions, view.rangeStart, width);
  if (model.account.length === 0 && model.spx.length === 0) return [unknownBox(view)];
  const { layout } = model;
  const texts = trendTexts(view);
  const svg = drawing(`0 0 ${layout.width} ${layout.height}`, chartShapes(model, texts), {
    class: 'trend-chart',
    width: layout.width,
    height: layout.height,
    'aria-hidden': 'true',
  });
  svg.querySelector('.trend-markers')!.appendChild(markerElements(model, texts));
  drawnTrends.set(panel, { model, view });
  const chart = h(
    'div',
    {
      class: 'trend-chart-box',
      tabindex: 0,
      role: 'group',
      'aria-label': text('trendAnalysis', view.language),
    },
    svg,
  );
  const readout = h('div', { class: 'trend-readout', hidden: true });
  return [legend(view, model), chart, readout];
}

/** Builds the panel; the pointer read-out is wired afterwards by `setupTrendInteraction`. */
export function transactionTrendPanel(view: TrendPanelView, on: TrendIntents): HTMLElement {
  const panel = h('section', { class: 'trend-panel' });
  panel.appendChild(header(view, on));
  const body: HTMLElement[] = [];
  if (view.availability === 'no_transactions') body.push(messageBox(text('performanceNeedsTransactions', view.language)));
  else if (view.availability === 'insufficient_history') body.push(messageBox(text('performanceNeedsHistory', view.language)));
  else if (view.availability === 'ready' && view.series) body.push(...chartBody(view, view.series, panel));
  else body.push(unknownBox(view));
  for (const element of body) panel.appendChild(element);
  return panel;
}
