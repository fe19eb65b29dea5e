// The trend panel of the Transactions tab: header with range buttons, then a body by
// availability: a text box, or the legend and the chart with its hidden read-out.

import { text } from '../../client/i18n/text';
import { money, percent } from '../../client/i18n/format';
import type { LocaleSettings } from '../../client/i18n/locale';
import type { MoneyComparisonEntry } from '../../client/performance/money-comparison-types';
import {
  PERFORMANCE_RANGES,
  type PerformanceRange,
  type PerformanceResponse,
  type PerformanceStatus,
  type TransactionRecord,
} from '../../client/records';
import type { CurrencyOption } from '../../client/records';
import type { TrendScale } from '../../client/state';
import { h } from '../dom';
import { drawing } from '../svg';
import { chartShapes } from './chart-drawing';
import { drawMarkers } from './marker-drawing';
import { moneyTrendModel, trendModel, type TrendModel } from './model';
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
  /** Percent lines (the default) or the money lines of the comparison. */
  readonly trendScale?: TrendScale;
  /** The selected range's money comparison, for the money lines. */
  readonly moneyComparison?: MoneyComparisonEntry | undefined;
  readonly currencies?: readonly CurrencyOption[];
  readonly reportingCurrency?: string;
}

export interface TrendIntents {
  chooseRange(range: PerformanceRange): void;
  /** Percent lines or money lines; absent where the panel offers no choice. */
  chooseScale?(scale: TrendScale): void;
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
    h(
      'div',
      { class: 'trend-controls' },
      view.availability === 'ready' && on.chooseScale ? scaleToggle(view, on.chooseScale) : null,
      h('div', { class: 'trend-ranges', role: 'group', 'aria-label': title }, ...buttons),
    ),
  );
}

const SCALE_KEYS: Readonly<Record<TrendScale, string>> = { percent: 'trendScalePercent', money: 'trendScaleMoney' };

/** Two buttons: the returns in percent, or the values and the money put in. */
function scaleToggle(view: TrendPanelView, choose: (scale: TrendScale) => void): HTMLElement {
  const current = view.trendScale ?? 'percent';
  const buttons = (['percent', 'money'] as const).map((scale) => {
    const button = h(
      'button',
      {
        type: 'button',
        class: scale === current ? 'trend-scale trend-scale-active' : 'trend-scale',
        'data-scale': scale,
        'aria-pressed': scale === current ? 'true' : 'false',
      },
      text(SCALE_KEYS[scale], view.language),
    );
    button.addEventListener('click', () => choose(scale));
    return button;
  });
  return h('div', { class: 'trend-scales', role: 'group', 'aria-label': text('trendScale', view.language) }, ...buttons);
}

function messageBox(message: string): HTMLElement {
  return h('div', { class: 'trend-empty' }, message);
}

function unknownBox(view: TrendPanelView): HTMLElement {
  return messageBox(text(view.performanceLoading ? 'loading' : 'empty', view.language));
}

function legendItem(dot: string, label: string, value: string): HTMLElement {
  return h(
    'span',
    { class: 'trend-legend-item' },
    h('span', { class: `trend-dot ${dot}`, 'aria-hidden': 'true' }),
    label,
    h('strong', { class: 'tabular' }, value),
  );
}

function moneyLegend(view: TrendPanelView, model: TrendModel): HTMLElement {
  const settings = {
    language: view.language,
    languages: view.languages,
    currencies: view.currencies ?? [],
    reportingCurrency: view.reportingCurrency ?? 'USD',
  };
  const last = (points: TrendModel['account']): string => money(settings, points.at(-1)?.value);
  return h(
    'div',
    { class: 'trend-legend' },
    legendItem('trend-dot-account', text('myAccount', view.language), last(model.account)),
    legendItem('trend-dot-index', text('moneyTwin', view.language), last(model.spx)),
    legendItem('trend-dot-invested', text('netInvested', view.language), last(model.invested)),
  );
}

function legend(view: TrendPanelView, model: TrendModel): HTMLElement {
  if (model.unit === 'money') return moneyLegend(view, model);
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

function chartBody(view: TrendPanelView, model: TrendModel, panel: HTMLElement): HTMLElement[] {
  if (model.account.length === 0 && model.spx.length === 0) return [unknownBox(view)];
  const { layout } = model;
  const texts = trendTexts(view, model.unit);
  const svg = drawing(`0 0 ${layout.width} ${layout.height}`, chartShapes(model, texts), {
    class: 'trend-chart',
    width: layout.width,
    height: layout.height,
    'aria-hidden': 'true',
  });
  drawMarkers(svg.querySelector<SVGGElement>('.trend-markers')!, model, texts);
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

/** The money lines of the comparison, or the box saying why there are none yet. */
function moneyBody(view: TrendPanelView, panel: HTMLElement): HTMLElement[] {
  const entry = view.moneyComparison;
  if (entry?.status === 'failed') return [messageBox(text('moneyComparisonFailed', view.language))];
  if (entry?.status !== 'ready') return [messageBox(text(view.performanceLoading || entry ? 'loading' : 'empty', view.language))];
  const model = moneyTrendModel(entry.result, view.transactions, view.rangeStart, chartWidthFor(panelWidthBeforeRender()));
  return chartBody(view, model, panel);
}

/** Builds the panel; the pointer read-out is wired afterwards by `setupTrendInteraction`. */
export function transactionTrendPanel(view: TrendPanelView, on: TrendIntents): HTMLElement {
  const panel = h('section', { class: 'trend-panel' });
  panel.appendChild(header(view, on));
  const body: HTMLElement[] = [];
  if (view.availability === 'no_transactions') body.push(messageBox(text('performanceNeedsTransactions', view.language)));
  else if (view.availability === 'insufficient_history') body.push(messageBox(text('performanceNeedsHistory', view.language)));
  else if (view.availability === 'ready' && view.trendScale === 'money') body.push(...moneyBody(view, panel));
  else if (view.availability === 'ready' && view.series) {
    const model = trendModel(view.series, view.transactions, view.rangeStart, chartWidthFor(panelWidthBeforeRender()));
    body.push(...chartBody(view, model, panel));
  } else body.push(unknownBox(view));
  for (const element of body) panel.appendChild(element);
  return panel;
}
