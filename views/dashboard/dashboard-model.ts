// What the statistics block shows, as plain data: the four metric cards and the three
// allocation panels of the Holdings and Balances tabs.

import { gainClass, money, percent, ratio, type FormatSettings } from '../../client/i18n/format';
import { text } from '../../client/i18n/text';
import type { Allocation, LocalSummary, Portfolio } from '../../client/records';
import { allocationValues, brokerTotals, totalByBroker } from './broker-totals';

export type ValueStyle = 'positive' | 'negative' | 'primary' | 'neutral';

export interface MetricItem {
  label: string;
  value: string;
  style: ValueStyle;
}

export interface PanelSpec {
  title: string;
  values: readonly Allocation[];
}

export interface DashboardInput extends FormatSettings {
  portfolio: Portfolio;
  localSummary: LocalSummary | null;
}

function finiteOrZero(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** H: the holdings value, from the local summary when there is one. */
export function holdingsValue(input: DashboardInput): number {
  return finiteOrZero((input.localSummary ?? input.portfolio).total_market_value_usd);
}

/** C: the portfolio's cash. */
export function cashTotal(input: DashboardInput): number {
  return finiteOrZero(input.portfolio.total_cash_usd);
}

export function balanceMetrics(input: DashboardInput): MetricItem[] {
  const label = (key: string) => text(key, input.language);
  const h = holdingsValue(input);
  const c = cashTotal(input);
  return [
    { label: label('holdingsValue'), value: money(input, h), style: 'positive' },
    { label: label('cashBalance'), value: money(input, c), style: 'neutral' },
    { label: label('totalAsset'), value: money(input, h + c), style: 'primary' },
    { label: label('investedWeight'), value: percent(ratio(h, h + c)), style: 'neutral' },
  ];
}

export function holdingMetrics(input: DashboardInput): MetricItem[] {
  const label = (key: string) => text(key, input.language);
  const source = input.localSummary ?? input.portfolio;
  const net = source.total_net_usd;
  const returned = source.total_return_percent;
  return [
    { label: label('marketValue'), value: money(input, source.total_market_value_usd), style: 'positive' },
    { label: label('costBasis'), value: money(input, source.total_bought_cost_usd), style: 'neutral' },
    { label: label('unrealizedPL'), value: money(input, net, true), style: gainClass(net) },
    { label: label('return'), value: percent(returned, true), style: gainClass(returned) },
  ];
}

export function holdingPanels(input: DashboardInput): PanelSpec[] {
  const label = (key: string) => text(key, input.language);
  const summary = input.localSummary;
  const portfolio = input.portfolio;
  return [
    { title: label('bySector'), values: (summary ?? portfolio).by_sector ?? [] },
    { title: label('byMarket'), values: (summary ?? portfolio).by_market ?? [] },
    { title: label('brokerRatio'), values: (summary ? summary.by_broker : portfolio.by_holding_broker) ?? [] },
  ];
}

export function balancePanels(input: DashboardInput): PanelSpec[] {
  const label = (key: string) => text(key, input.language);
  const totals = brokerTotals(input.portfolio, input.localSummary);
  const h = holdingsValue(input);
  const c = cashTotal(input);
  return [
    { title: label('cashByAccount'), values: allocationValues(totals.cash) },
    {
      title: label('holdingVsCash'),
      values: [
        { label: label('investments'), value_usd: h, percentage: ratio(h, h + c) },
        { label: label('cash'), value_usd: c, percentage: ratio(c, h + c) },
      ],
    },
    { title: label('assetByBroker'), values: allocationValues(totalByBroker(totals)) },
  ];
}

/** The entries a panel draws: finite values above zero, in their order, with shares over them. */
export interface PanelEntry {
  label: string;
  value: number;
  share: number;
}

export function panelEntries(values: readonly Allocation[]): PanelEntry[] {
  const kept = values.filter((entry) => typeof entry.value_usd === 'number' && Number.isFinite(entry.value_usd) && entry.value_usd > 0);
  const total = kept.reduce((sum, entry) => sum + entry.value_usd, 0);
  return kept.map((entry) => ({ label: String(entry.label ?? ''), value: entry.value_usd, share: (entry.value_usd * 100) / total }));
}

/** The list beside a pie shows the first six entries. */
export const PANEL_LIST_LENGTH = 6;
