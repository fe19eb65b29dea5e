// Sums per brokerage for the dashboard panels and the balances grid: holdings value and cash
// by broker key, each entry labelled with the first name met, and their allocation lists.

import { brokerKey } from '../../client/broker-key';
import { ratio } from '../../client/i18n/format';
import type { Allocation, CashBalance, Holding, LocalSummary, Portfolio } from '../../client/records';

export interface BrokerEntry {
  label: string;
  value: number;
}

/** Ordered by first appearance of each key. */
export type BrokerMap = Map<string, BrokerEntry>;

export interface BrokerTotals {
  holdings: BrokerMap;
  cash: BrokerMap;
}

function amount(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** A position's value in US dollars: its own figure, else quantity × price × rate. */
export function positionValue(row: Pick<Holding, 'market_value_usd' | 'quantity' | 'current_price' | 'fx_to_usd'>): number {
  return amount(row.market_value_usd) ?? (amount(row.quantity) ?? 0) * (amount(row.current_price) ?? 0) * (amount(row.fx_to_usd) ?? 1);
}

/** A balance's value in US dollars: its own figure, else the native amount × rate. */
export function cashValue(row: Pick<CashBalance, 'cash_usd' | 'original_cash' | 'fx_to_usd'>): number {
  return amount(row.cash_usd) ?? (amount(row.original_cash) ?? 0) * (amount(row.fx_to_usd) ?? 1);
}

function add(map: BrokerMap, name: string | null | undefined, value: number): void {
  const key = brokerKey(name);
  if (key === '') return;
  const entry = map.get(key);
  if (entry) entry.value += value;
  else map.set(key, { label: (name ?? '').trim(), value });
}

export function brokerTotals(portfolio: Portfolio, summary: LocalSummary | null): BrokerTotals {
  const holdings: BrokerMap = new Map();
  const positions: readonly Holding[] = summary ? summary.positions : portfolio.holdings;
  for (const position of positions) add(holdings, position.broker, positionValue(position));
  const cash: BrokerMap = new Map();
  for (const balance of portfolio.cash_balances) add(cash, balance.broker, cashValue(balance));
  return { holdings, cash };
}

/** Holdings plus cash per broker; a key met only in cash keeps the cash label. */
export function totalByBroker(totals: BrokerTotals): BrokerMap {
  const total: BrokerMap = new Map();
  for (const [key, entry] of totals.holdings) total.set(key, { ...entry });
  for (const [key, entry] of totals.cash) {
    const existing = total.get(key);
    if (existing) existing.value += entry.value;
    else total.set(key, { ...entry });
  }
  return total;
}

/** The map as allocations, largest first; equal values keep map order. */
export function allocationValues(map: BrokerMap): Allocation[] {
  let total = 0;
  for (const entry of map.values()) total += entry.value;
  return [...map.values()]
    .map((entry) => ({ label: entry.label, value_usd: entry.value, percentage: ratio(entry.value, total) }))
    .sort((a, b) => b.value_usd - a.value_usd);
}
