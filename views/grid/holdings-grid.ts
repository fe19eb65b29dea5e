// The holdings grid: one row per holding (separate view) or per security across brokerages
// (combined view), with its columns, formatters, value styles and footer.

import { gainClass, localMoney, money, number, percent, MISSING_VALUE } from '../../client/i18n/format';
import { nameCollator } from '../../client/i18n/collate';
import { locale } from '../../client/i18n/locale';
import { text } from '../../client/i18n/text';
import { DEFAULT_COMBINED_HOLDING_WIDTHS, DEFAULT_HOLDING_WIDTHS, PREFERENCE_KEYS } from '../../client/state';
import { h } from '../dom';
import type { WorkspaceIntents, WorkspaceModel } from '../intents';
import { buildGrid, rowActions, type BuiltGrid, type Cell, type ColumnSpec } from './data-grid';
import { HoldingRowsCache, type HolderRow } from './holding-rows';

function signedPercent(value: number | null | undefined): Cell {
  if (typeof value !== 'number' || !Number.isFinite(value)) return { text: MISSING_VALUE, className: 'numeric' };
  return { text: percent(value, true), className: `numeric value-${gainClass(value)}` };
}

function holdingColumns(model: WorkspaceModel, combined: boolean): ColumnSpec<HolderRow>[] {
  const { state, grid } = model;
  const currency = (item: HolderRow) => String(item.row.currency ?? '');
  const columns: ColumnSpec<HolderRow>[] = [
    { header: 'brokerage', sortKey: 'broker', className: 'bold', cell: ({ row }) => ({ text: String(row.broker ?? '') }) },
    { header: 'market', sortKey: 'market', cell: ({ row }) => ({ text: String(row.market ?? '') }) },
    { header: 'sector', sortKey: 'sector', cell: ({ row }) => ({ text: String(row.sector ?? '') }) },
    { header: 'industry', sortKey: 'sub_sector', cell: ({ row }) => ({ text: String(row.sub_sector ?? '') }) },
    { header: 'ticker', sortKey: 'code', className: 'bold ticker', cell: ({ row }) => ({ text: String(row.code ?? '') }) },
    { header: 'avgCost', className: 'numeric', cell: (item) => ({ text: localMoney(state, item.row.average_price, currency(item)) }) },
    { header: 'quantity', sortKey: 'quantity', className: 'numeric', cell: ({ row }) => ({ text: number(state, row.quantity) }) },
    { header: 'lastPrice', className: 'numeric', cell: (item) => ({ text: localMoney(state, item.row.current_price, currency(item)) }) },
    { header: 'costReturn', sortKey: 'return_percent', cell: (item) => signedPercent(item.costReturn) },
    { header: 'dayChange', sortKey: 'day_change_percent', cell: (item) => signedPercent(item.dayChange) },
    { header: 'portfolioWeight', sortKey: 'hold_percent', className: 'numeric', cell: ({ row }) => ({ text: percent(row.hold_percent ?? 0) }) },
    {
      header: 'marketValue',
      sortKey: 'market_value_usd',
      className: 'numeric value-positive',
      cell: ({ row }) => ({ text: money(state, row.market_value_usd ?? 0) }),
    },
    {
      header: 'unrealizedPL',
      sortKey: 'net_usd',
      className: 'numeric',
      cell: ({ row }) => ({ text: money(state, row.net_usd ?? 0, true), className: `value-${gainClass(row.net_usd ?? 0)}` }),
    },
    { header: 'costBasis', sortKey: 'bought_cost_usd', className: 'numeric', cell: ({ row }) => ({ text: money(state, row.bought_cost_usd ?? 0) }) },
    {
      header: '',
      className: 'actions',
      cell: (item) =>
        item.id === null ? {} : { content: rowActions(state.language, 'holding', item.id, grid.deletingHoldingIds.has(item.id)) },
    },
  ];
  return combined ? columns.slice(1, -1) : columns;
}

function holdingsFooter(model: WorkspaceModel, count: number): HTMLElement {
  const { state } = model;
  const summary = state.localSummary;
  const label = (key: string) => text(key, state.language);
  const net = summary?.total_net_usd ?? 0;
  return h(
    'div',
    { class: 'grid-footer tabular' },
    h('strong', { class: 'grid-footer-count' }, `${number(state, count)} ${label('positionsCount')}`),
    h('span', { class: 'grid-footer-spacer' }),
    h('span', {}, `${label('marketValue')} `, h('strong', {}, money(state, summary?.total_market_value_usd ?? 0))),
    h('span', {}, `${label('unrealizedPL')} `, h('strong', { class: `value-${gainClass(net)}` }, money(state, net, true))),
  );
}

/** The rows cache for the model's records: `kept` while it still holds them, else a new one. */
export function holdingRowsCache(model: WorkspaceModel, kept: HoldingRowsCache | null): HoldingRowsCache | null {
  const { portfolio, localSummary } = model.state;
  if (!portfolio) return null;
  return kept?.holds(portfolio, localSummary) ? kept : new HoldingRowsCache(portfolio, localSummary);
}

export function renderHoldingsGrid(
  model: WorkspaceModel,
  on: Pick<WorkspaceIntents, 'resizeColumn' | 'storeColumnWidths'>,
  rows: HoldingRowsCache | null = null,
): BuiltGrid | null {
  const { state, grid } = model;
  if (!state.portfolio) return null;
  const combined = state.holdingViewMode === 'combined';
  const cache = holdingRowsCache(model, rows)!;
  const items = cache.rows(combined, grid.holdingsSort, nameCollator(locale(state), true));
  const widths = combined ? grid.combinedHoldingWidths : grid.holdingWidths;
  const key = combined ? PREFERENCE_KEYS.combinedHoldingWidths : PREFERENCE_KEYS.holdingWidths;
  return buildGrid({
    kind: combined ? 'combined' : 'holdings',
    language: state.language,
    columns: holdingColumns(model, combined),
    items,
    sort: grid.holdingsSort,
    widths,
    defaults: combined ? DEFAULT_COMBINED_HOLDING_WIDTHS : DEFAULT_HOLDING_WIDTHS,
    resizeColumn: (column, width) => on.resizeColumn(key, column, width),
    storeWidths: () => on.storeColumnWidths(key),
    rowId: (item) => item.id,
    rowBusy: (item) => item.id !== null && grid.deletingHoldingIds.has(item.id),
    footer: holdingsFooter(model, items.length),
  });
}
