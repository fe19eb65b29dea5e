// The balances grid: one row per cash balance, the broker's holdings value, invested share and
// account value on the first row of each broker, and the footer with the portfolio's totals.

import { localMoney, money, number, percent } from '../../client/i18n/format';
import { nameCollator } from '../../client/i18n/collate';
import { locale } from '../../client/i18n/locale';
import { text } from '../../client/i18n/text';
import { DEFAULT_BALANCE_WIDTHS, PREFERENCE_KEYS } from '../../client/state';
import { h } from '../dom';
import type { WorkspaceIntents, WorkspaceModel } from '../intents';
import { balanceRows, type BalanceRow } from './balance-rows';
import { buildGrid, rowActions, type BuiltGrid, type ColumnSpec } from './data-grid';

function balanceColumns(model: WorkspaceModel): ColumnSpec<BalanceRow>[] {
  const { state, grid } = model;
  const summary = (row: BalanceRow, shown: () => string) => ({ text: row.showSummary ? shown() : '' });
  return [
    { header: 'brokerage', sortKey: 'broker', className: 'bold', cell: (row) => ({ text: String(row.balance.broker ?? '') }) },
    { header: 'currency', sortKey: 'currency', cell: (row) => ({ text: String(row.balance.currency ?? '') }) },
    {
      header: 'cashBalance',
      className: 'numeric',
      cell: (row) => ({ text: localMoney(state, row.balance.original_cash, String(row.balance.currency ?? '')) }),
    },
    { header: 'cashValue', sortKey: 'cashValue', className: 'numeric value-positive', cell: (row) => ({ text: money(state, row.cashValue) }) },
    { header: 'holdingsValue', sortKey: 'holdingsValue', className: 'numeric', cell: (row) => summary(row, () => money(state, row.holding)) },
    { header: 'investedWeight', sortKey: 'investedWeight', className: 'numeric', cell: (row) => summary(row, () => percent(row.investedShare)) },
    {
      header: 'accountValue',
      sortKey: 'accountValue',
      className: 'numeric value-primary',
      cell: (row) => summary(row, () => money(state, row.accountValue)),
    },
    {
      header: '',
      className: 'actions',
      cell: (row) => (row.id === null ? {} : { content: rowActions(state.language, 'balance', row.id, grid.deletingBalanceIds.has(row.id)) }),
    },
  ];
}

function balancesFooter(model: WorkspaceModel): HTMLElement {
  const { state } = model;
  const portfolio = state.portfolio!;
  const label = (key: string) => text(key, state.language);
  const cash = portfolio.total_cash_usd ?? 0;
  const holdings = (state.localSummary ?? portfolio).total_market_value_usd ?? 0;
  return h(
    'div',
    { class: 'grid-footer tabular' },
    h('strong', { class: 'grid-footer-count' }, `${number(state, portfolio.cash_balances.length)} ${label('cashAccountsCount')}`),
    h('span', { class: 'grid-footer-spacer' }),
    h('span', {}, `${label('cash')} `, h('strong', {}, money(state, cash))),
    h('span', {}, `${label('totalAsset')} `, h('strong', {}, money(state, holdings + cash))),
  );
}

export function renderBalancesGrid(model: WorkspaceModel, on: Pick<WorkspaceIntents, 'resizeColumn' | 'storeColumnWidths'>): BuiltGrid | null {
  const { state, grid } = model;
  if (!state.portfolio) return null;
  const items = balanceRows(state.portfolio, state.localSummary, grid.balancesSort, nameCollator(locale(state), true));
  return buildGrid({
    kind: 'balances',
    language: state.language,
    columns: balanceColumns(model),
    items,
    sort: grid.balancesSort,
    widths: grid.balanceWidths,
    defaults: DEFAULT_BALANCE_WIDTHS,
    resizeColumn: (column, width) => on.resizeColumn(PREFERENCE_KEYS.balanceWidths, column, width),
    storeWidths: () => on.storeColumnWidths(PREFERENCE_KEYS.balanceWidths),
    rowId: (row) => row.id,
    rowBusy: (row) => row.id !== null && grid.deletingBalanceIds.has(row.id),
    footer: balancesFooter(model),
  });
}
