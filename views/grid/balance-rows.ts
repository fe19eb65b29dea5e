// The balances grid's rows as plain data: each cash balance with its broker's holdings value
// and cash, the sort values, and which row shows the broker's summary.

import { brokerKey } from '../../client/broker-key';
import { ratio } from '../../client/i18n/format';
import type { CashBalance, LocalSummary, Portfolio } from '../../client/records';
import type { GridSort } from '../../client/state';
import { brokerTotals, cashValue } from '../dashboard/broker-totals';
import { sortItems, type SortValue } from './sort';

export const BALANCE_SORT_KEYS = ['broker', 'currency', 'cashValue', 'holdingsValue', 'investedWeight', 'accountValue'] as const;
export type BalanceSortKey = (typeof BALANCE_SORT_KEYS)[number];

export interface BalanceRow {
  readonly balance: CashBalance;
  /** Index in the stored list, for stable ties. */
  readonly index: number;
  readonly id: string | null;
  readonly cashValue: number;
  /** The broker's holdings value. */
  readonly holding: number;
  /** The broker's cash in every currency. */
  readonly brokerCash: number;
  readonly accountValue: number;
  readonly investedShare: number;
  showSummary: boolean;
}

export function balanceSortValue(row: BalanceRow, key: BalanceSortKey): SortValue {
  switch (key) {
    case 'broker':
      return String(row.balance.broker ?? '');
    case 'currency':
      return String(row.balance.currency ?? '');
    case 'cashValue':
      return row.cashValue;
    case 'holdingsValue':
      return row.holding;
    case 'investedWeight':
      return row.investedShare;
    case 'accountValue':
      return row.accountValue;
  }
}

export function balanceRows(
  portfolio: Portfolio,
  summary: LocalSummary | null,
  sort: GridSort | null,
  collator: Intl.Collator,
): BalanceRow[] {
  const totals = brokerTotals(portfolio, summary);
  let rows: BalanceRow[] = portfolio.cash_balances.map((balance, index) => {
    const key = brokerKey(balance.broker);
    const holding = totals.holdings.get(key)?.value ?? 0;
    const brokerCash = totals.cash.get(key)?.value ?? 0;
    const accountValue = holding + brokerCash;
    return {
      balance,
      index,
      id: typeof balance.id === 'string' && balance.id !== '' ? balance.id : null,
      cashValue: cashValue(balance),
      holding,
      brokerCash,
      accountValue,
      investedShare: accountValue > 0 ? ratio(holding, accountValue) : 0,
      showSummary: false,
    };
  });
  if (sort && (BALANCE_SORT_KEYS as readonly string[]).includes(sort.column)) {
    const key = sort.column as BalanceSortKey;
    rows = sortItems(rows, (row) => balanceSortValue(row, key), sort.descending, collator);
  }
  const seen = new Set<string>();
  for (const row of rows) {
    const key = brokerKey(row.balance.broker);
    row.showSummary = !seen.has(key);
    seen.add(key);
  }
  return rows;
}
