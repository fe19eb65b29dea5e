// The "your money in the index" card beside the trend panel: the money gap as a sentence, a
// small table of the account against its S&P 500 twin, and the notes. Texts enter as text
// nodes only.

import { performanceStatus } from '../../client/performance/history-cache';
import type { AppState } from '../../client/state';
import { h } from '../dom';
import { moneyCardModel, type MoneyCardModel, type MoneyCardView } from './money-card-model';
import './money-card.css';

export function moneyCardView(state: Readonly<AppState>): MoneyCardView {
  return {
    language: state.language,
    languages: state.languages,
    currencies: state.currencies,
    reportingCurrency: state.reportingCurrency,
    availability: performanceStatus(state),
    performanceLoading: state.performanceLoading,
    entry: state.moneyComparisonByRange[state.performanceRange],
    series: state.performanceByRange[state.performanceRange],
  };
}

function table(model: MoneyCardModel): HTMLElement {
  const [account, twin] = model.columns!;
  const head = h(
    'thead',
    {},
    h(
      'tr',
      {},
      h('td', { class: 'money-card-corner' }),
      h('th', { scope: 'col', class: 'money-card-account' }, account),
      h('th', { scope: 'col', class: 'money-card-twin' }, twin),
    ),
  );
  const body = h('tbody');
  for (const row of model.rows ?? []) {
    body.appendChild(
      h(
        'tr',
        { 'data-row': row.key },
        h('th', { scope: 'row' }, row.label),
        h('td', {}, row.account),
        h('td', {}, row.twin),
      ),
    );
  }
  for (const row of model.shared ?? []) {
    body.appendChild(
      h(
        'tr',
        { 'data-row': row.key, class: 'money-card-shared' },
        h('th', { scope: 'row' }, row.label),
        h('td', { colspan: 2 }, row.value),
      ),
    );
  }
  return h('table', { class: 'money-card-table' }, head, body);
}

/** The card for the selected range, in the state the trend panel is in. */
export function moneyComparisonCard(view: MoneyCardView): HTMLElement {
  const model = moneyCardModel(view);
  const card = h('section', { class: 'money-card', 'data-state': model.state, 'aria-label': model.title });
  card.appendChild(h('h3', { class: 'money-card-title' }, model.title));
  if (model.state !== 'ready') {
    card.appendChild(
      h(
        'div',
        { class: 'money-card-empty' },
        h('p', {}, model.message ?? ''),
        model.failure ? h('p', { class: 'money-card-failure' }, model.failure) : null,
      ),
    );
    return card;
  }
  const sentence = h('p', { class: `money-card-sentence money-card-${model.tone}` });
  for (const part of model.sentence ?? []) {
    sentence.appendChild(part.strong ? h('strong', { class: 'tabular' }, part.text) : document.createTextNode(part.text));
  }
  card.appendChild(sentence);
  card.appendChild(table(model));
  for (const note of model.notes ?? []) card.appendChild(h('p', { class: 'money-card-note' }, note));
  card.appendChild(h('p', { class: 'money-card-footnote' }, model.footnote ?? ''));
  return card;
}
