// The Transactions tab's toolbar and list: one row per transaction in the order the service
// gave them, every text placed as text.

import { localMoney, number } from '../../client/i18n/format';
import { locale } from '../../client/i18n/locale';
import { text } from '../../client/i18n/text';
import type { AppState } from '../../client/state';
import type { TransactionRecord } from '../../client/records';
import { transactionSide } from '../../client/transactions/trade-reading';
import { h } from '../dom';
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

function row(state: ListState, record: TransactionRecord): HTMLTableRowElement {
  const language = state.language;
  const buy = transactionSide(record.transaction_type) === 'buy';
  const currency = String(record.currency ?? '');
  const reason = String(record.reason ?? '');
  return h(
    'tr',
    { 'data-transaction-id': String(record.id ?? '') },
    h('td', {}, String(record.broker ?? '')),
    h('td', {}, String(record.market ?? '')),
    h('td', { class: 'transaction-ticker' }, String(record.code ?? '')),
    h('td', { class: buy ? 'transaction-buy' : 'transaction-sell' }, text(buy ? 'buy' : 'sell', language)),
    h('td', { class: 'number' }, number(state, record.quantity)),
    h('td', { class: 'number' }, localMoney(state, record.price, currency)),
    h('td', { class: 'number' }, localMoney(state, record.commission, currency)),
    h('td', {}, tradeTimeText(typeof record.traded_at === 'string' ? record.traded_at : '', locale(state))),
    h('td', { title: reason || null }, reason),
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
  return h(
    'div',
    { class: 'transaction-list' },
    h('table', { class: 'transaction-table' }, h('thead', {}, header), h('tbody', {}, ...body)),
  );
}

/** The toolbar above the list, as one block for the tab body. */
export function transactionSection(state: ListState, on: TransactionListIntents): HTMLElement {
  return h('section', { class: 'transaction-section' }, transactionToolbar(state, on), transactionGrid(state));
}
