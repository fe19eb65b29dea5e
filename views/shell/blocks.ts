// The workspace's smaller blocks: error banner, loading card, statistics toggle and the
// toolbar above the Holdings and Balances grids.

import { text } from '../../client/i18n/text';
import type { AppState } from '../../client/state';
import { h } from '../dom';
import { drawing } from '../svg';

export function errorBanner(message: string): HTMLElement {
  return h(
    'div',
    { class: 'workspace-error', role: 'alert' },
    h('span', { class: 'workspace-error-badge', 'aria-hidden': 'true' }, '!'),
    h('span', { class: 'workspace-error-text' }, message),
    h('button', { type: 'button', class: 'workspace-error-dismiss', id: 'workspace-error-dismiss', 'aria-label': '×' }, '×'),
  );
}

export function loadingCard(language: string): HTMLElement {
  return h('div', { class: 'workspace-loading', role: 'status' }, text('loading', language));
}

export function statisticsToggle(expanded: boolean, language: string): HTMLElement {
  const chevron = drawing('0 0 10 6', [{ tag: 'path', attributes: { d: expanded ? 'M1 5l4-4 4 4' : 'M1 1l4 4 4-4', fill: 'none', stroke: 'currentColor', 'stroke-width': 1.4, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' } }], {
    class: 'stats-chevron',
    'aria-hidden': 'true',
  });
  return h(
    'button',
    { type: 'button', class: 'stats-toggle', id: 'stats-toggle', 'aria-expanded': expanded ? 'true' : 'false', 'data-focus': 'stats-toggle' },
    chevron,
    h('span', {}, text(expanded ? 'hideStatistics' : 'showStatistics', language)),
  );
}

export function statusArea(state: Pick<AppState, 'saving' | 'status' | 'language'>): HTMLElement {
  if (state.saving) {
    return h(
      'div',
      { class: 'toolbar-status toolbar-status-saving', role: 'status' },
      h('span', { class: 'spinner', 'aria-hidden': 'true' }),
      text('saving', state.language),
    );
  }
  return h('div', { class: 'toolbar-status', role: 'status' }, state.status);
}

export function tableToolbar(state: AppState): HTMLElement {
  const label = (key: string) => text(key, state.language);
  const holdings = state.activeTab === 'holdings';
  const left = h(
    'div',
    { class: 'toolbar-group' },
    h('button', { type: 'button', class: 'button button-primary', id: 'add-row', 'data-focus': 'add-row' }, `＋ ${label(holdings ? 'addPosition' : 'addCashAccount')}`),
    h('button', { type: 'button', class: 'button', id: 'custom-brokerage', 'data-focus': 'custom-brokerage' }, `＋ ${label('customBrokerage')}`),
  );
  if (holdings) {
    const select = h(
      'select',
      { id: 'holding-view', class: 'view-select', 'data-focus': 'holding-view' },
      h('option', { value: 'separate', selected: state.holdingViewMode === 'separate' }, label('separateAccounts')),
      h('option', { value: 'combined', selected: state.holdingViewMode === 'combined' }, label('combinedAccounts')),
    );
    left.append(
      h('button', { type: 'button', class: 'button', id: 'refresh-prices', 'data-focus': 'refresh-prices' }, `↻ ${label('refreshPrices')}`),
      h('label', { class: 'view-select-label' }, h('span', {}, label('holdingView')), select),
    );
  }
  return h('div', { class: 'table-toolbar' }, left, statusArea(state));
}
