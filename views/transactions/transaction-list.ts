// The Transactions tab's toolbar and list: one row per transaction in the order the service
// gave them, every text placed as text.

import { localMoney, number } from '../../client/i18n/format';
import { locale } from '../../client/i18n/locale';
import { text } from '../../client/i18n/text';
import type { AppState } from '../../client/state';
import type { TransactionRecord } from '../../client/records';
import { transactionSide } from '../../client/transactions/trade-reading';
import { h, type Attributes } from '../dom';
import { tradeTimeText } from './trade-time';
import './transactions.css';

export interface TransactionListIntents {
  addTransaction(): void;
}

type ListState = Pick<AppState, 'transactions' | 'language' | 'languages'>;

export function transactionToolbar(state: ListState, on: TransactionListIntents): HTMLElement {
  const add = h(
    'button',
    // Not disabled while a transaction is being created: the editor refuses to open then, and
    // the flag clears after the workspace's last render of that save.
    { type: 'button', class: 'button button-primary transaction-add', id: 'transaction-add', 'data-focus': 'transaction-add' },
    `＋ ${text('addTransaction', state.language)}`,
  );
  add.addEventListener('click', () => on.addTransaction());
  return h(
    'div',
    { class: 'transaction-toolbar' },
    add,
    h('span', { class: 'transaction-count' }, `${state.transactions.length} ${text('transactionRecords', state.language)}`),
  );
}

const COLUMNS = [
  ['account', ''],
  ['market', ''],
  ['ticker', ''],
  ['transactionType', ''],
  ['quantity', 'number'],
  ['tradePrice', 'number'],
  ['commission', 'number'],
  ['tradeTime', ''],
  ['tradeReason', ''],
] as const;

/**
 * A body cell: its text sits in a block of its own that is cut with an ellipsis, because table
 * cells in automatic layout widen to their content whatever their own `max-width` says.
 */
function cell(attributes: Attributes, content: string): HTMLTableCellElement {
  return h('td', attributes, h('span', { class: 'transaction-cell' }, content));
}

function row(state: ListState, record: TransactionRecord): HTMLTableRowElement {
  const language = state.language;
  const buy = transactionSide(record.transaction_type) === 'buy';
  const currency = String(record.currency ?? '');
  const reason = String(record.reason ?? '');
  return h(
    'tr',
    { 'data-transaction-id': String(record.id ?? '') },
    cell({}, String(record.broker ?? '')),
    cell({}, String(record.market ?? '')),
    cell({ class: 'transaction-ticker' }, String(record.code ?? '')),
    cell({ class: buy ? 'transaction-buy' : 'transaction-sell' }, text(buy ? 'buy' : 'sell', language)),
    cell({ class: 'number' }, number(state, record.quantity)),
    cell({ class: 'number' }, localMoney(state, record.price, currency)),
    cell({ class: 'number' }, localMoney(state, record.commission, currency)),
    cell({}, tradeTimeText(typeof record.traded_at === 'string' ? record.traded_at : '', locale(state))),
    cell({ title: reason || null }, reason),
  );
}

export function transactionGrid(state: ListState): HTMLElement {
  const header = h(
    'tr',
    {},
    ...COLUMNS.map(([key, style]) => h('th', { scope: 'col', class: style || null }, text(key, state.language))),
  );
  const body =
    state.transactions.length === 0
      ? [h('tr', { class: 'transaction-empty' }, h('td', { colspan: COLUMNS.length }, text('empty', state.language)))]
      : state.transactions.map((record) => row(state, record));
  // The list scrolls on its own: it takes the focus so the keyboard can scroll it, and is
  // named as a region for the screen reader that lands there.
  return h(
    'div',
    {
      class: 'transaction-list',
      role: 'region',
      tabindex: 0,
      'aria-label': text('transactions', state.language),
      'data-focus': 'transaction-list',
    },
    h('table', { class: 'transaction-table' }, h('thead', {}, header), h('tbody', {}, ...body)),
  );
}

/** The toolbar above the list, as one block for the tab body. */
export function transactionSection(state: ListState, on: TransactionListIntents): HTMLElement {
  return h('section', { class: 'transaction-section' }, transactionToolbar(state, on), transactionGrid(state));
}
