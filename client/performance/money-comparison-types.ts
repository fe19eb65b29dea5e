// The host's `calculate_money_comparison` answer as the interface keeps it, after a defensive
// reading (client/performance/money-comparison.ts): what the account's deposits and
// withdrawals would be worth had each gone into the S&P 500 on its day (the "twin"). Amounts
// are US dollars; any number may be null when the host has none or sent something else.

import type { CommandArgs } from '../commands';

export type MoneyComparisonArgs = CommandArgs<'calculate_money_comparison'>;

export interface MoneyFlow {
  date: string;
  amount: number | null;
}

export interface MoneyComparisonPoint {
  date: string;
  account_value: number | null;
  twin_value: number | null;
  net_invested: number | null;
}

export interface MoneyComparison {
  flows: MoneyFlow[];
  account_value: number | null;
  twin_value: number | null;
  /** Account value minus twin value. */
  money_gap: number | null;
  /** Public-market-equivalent ratio: 1 is a tie, above 1 the account did better. */
  pme: number | null;
  /** Money-weighted rates as fractions (0.05 is 5 %); null when no rate exists. */
  account_mwr: number | null;
  twin_mwr: number | null;
  direct_alpha: number | null;
  /** True: the rates are per year; false: for the whole period. */
  annualised: boolean;
  days: number | null;
  /** Flow dates the host moved to a market day. */
  adjusted_days: string[];
  series: MoneyComparisonPoint[];
}

/** A range's comparison in the state: being computed (none before), computed, or failed. */
export type MoneyComparisonEntry =
  | { readonly status: 'pending' }
  | { readonly status: 'ready'; readonly result: MoneyComparison }
  | { readonly status: 'failed'; readonly failure: string };
