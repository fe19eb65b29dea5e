// The statistics block: a row of four metric cards and a row of three allocation panels.

import { money, percent, type FormatSettings } from '../../client/i18n/format';
import { text } from '../../client/i18n/text';
import type { Allocation } from '../../client/records';
import { h } from '../dom';
import { drawing } from '../svg';
import { chartColor } from './chart-color';
import {
  balanceMetrics,
  balancePanels,
  holdingMetrics,
  holdingPanels,
  PANEL_LIST_LENGTH,
  panelEntries,
  type DashboardInput,
  type MetricItem,
} from './dashboard-model';
import { pieShapes } from './pie';
import './dashboard.css';

export function metricGrid(items: readonly MetricItem[]): HTMLElement {
  return h(
    'div',
    { class: 'metric-grid' },
    ...items.map((item) =>
      h(
        'div',
        { class: 'metric-card' },
        h('div', { class: 'metric-label' }, item.label),
        h('div', { class: `metric-value tabular value-${item.style}`, title: item.value }, item.value),
      ),
    ),
  );
}

export function allocationPanel(title: string, values: readonly Allocation[], format: FormatSettings): HTMLElement {
  const entries = panelEntries(values);
  const heading = h('h3', { class: 'allocation-title' }, title);
  if (entries.length === 0) {
    return h('section', { class: 'allocation-panel' }, heading, h('div', { class: 'allocation-empty' }, text('empty', format.language)));
  }
  const pie = drawing('0 0 100 100', pieShapes(entries.map((entry) => entry.share)), {
    class: 'allocation-pie',
    role: 'img',
    'aria-label': title,
  });
  const list = h(
    'div',
    { class: 'allocation-list' },
    ...entries.slice(0, PANEL_LIST_LENGTH).map((entry, index) =>
      h(
        'div',
        { class: 'allocation-row tabular' },
        h('span', { class: 'allocation-dot', style: `background:${chartColor(index)}` }),
        h('span', { class: 'allocation-label', title: entry.label }, entry.label),
        h('span', { class: 'allocation-share' }, percent(entry.share)),
        h('span', { class: 'allocation-amount' }, money(format, entry.value)),
      ),
    ),
  );
  return h('section', { class: 'allocation-panel' }, heading, h('div', { class: 'allocation-body' }, pie, list));
}

/** Metric cards and panels of the Holdings or Balances tab. */
export function dashboard(tab: 'holdings' | 'balances', input: DashboardInput): HTMLElement[] {
  const metrics = tab === 'holdings' ? holdingMetrics(input) : balanceMetrics(input);
  const panels = tab === 'holdings' ? holdingPanels(input) : balancePanels(input);
  return [
    metricGrid(metrics),
    h('div', { class: 'allocation-grid' }, ...panels.map((panel) => allocationPanel(panel.title, panel.values, input))),
  ];
}
