// Rows are acted on by id, never by position: a holding or cash balance the service sent
// without an id gets a fresh one before anything (the analysis, a view) sees the list, so the
// analysis hands the id back on each position and every grid row names its own record.

import type { CashBalance, Holding, Portfolio } from '../records';

export function giveRowsIds(
  rows: Array<Holding | CashBalance>,
  newId: () => string = () => crypto.randomUUID(),
): void {
  for (const row of rows) {
    if (typeof row.id !== 'string' || row.id === '') row.id = newId();
  }
}

/** Gives every holding and cash balance of `portfolio` an id; returns the same portfolio. */
export function givePortfolioIds(portfolio: Portfolio, newId?: () => string): Portfolio {
  giveRowsIds(portfolio.holdings, newId);
  giveRowsIds(portfolio.cash_balances, newId);
  return portfolio;
}
