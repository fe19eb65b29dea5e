// Shapes of the records the interface exchanges with the host. Fields the service may add
// pass through untouched; only the members the interface reads or writes are listed.

export interface AuthSession {
  access_token: string;
  name: string;
  email: string;
  picture: string;
}

export interface HoldingInput {
  id?: string | null;
  market: string;
  sector: string;
  sub_sector?: string;
  code: string;
  currency?: string;
  broker: string;
  average_price?: number;
  quantity?: number;
  current_price?: number;
  day_change_percent?: number | null;
  fx_to_usd?: number;
  note?: string;
}

export interface Holding extends HoldingInput {
  market_value_usd?: number;
  bought_cost_usd?: number;
  net_usd?: number;
  return_percent?: number;
  hold_percent?: number;
}

export interface CashBalanceInput {
  id?: string | null;
  broker: string;
  original_cash?: number;
  currency?: string;
  fx_to_usd?: number;
  note?: string;
}

export interface CashBalance extends CashBalanceInput {
  cash_usd?: number;
}

export interface Allocation {
  label: string;
  value_usd: number;
  percentage: number;
}

export interface Portfolio {
  holdings: Holding[];
  cash_balances: CashBalance[];
  total_market_value_usd?: number;
  total_bought_cost_usd?: number;
  total_net_usd?: number;
  total_return_percent?: number;
  total_cash_usd?: number;
  by_sector?: Allocation[];
  by_market?: Allocation[];
  by_holding_broker?: Allocation[];
}

export interface PortfolioPayload {
  holdings: HoldingInput[];
  cash_balances: CashBalanceInput[];
  snapshot_source: string;
}

export interface SummaryPosition {
  id: string;
  market: string;
  sector: string;
  sub_sector: string;
  code: string;
  currency: string;
  broker: string;
  average_price: number;
  quantity: number;
  current_price: number;
  fx_to_usd: number;
  bought_cost_usd: number;
  market_value_usd: number;
  net_usd: number;
  return_percent: number;
  hold_percent: number;
}

export interface LocalSummary {
  total_market_value_usd: number;
  total_bought_cost_usd: number;
  total_net_usd: number;
  total_return_percent: number;
  positions: SummaryPosition[];
  by_market: Allocation[];
  by_sector: Allocation[];
  by_broker: Allocation[];
}

export interface CurrencyOption {
  code: string;
  name: string;
  symbol: string;
  flag: string;
  fx_to_usd: number;
}

export interface LanguageOption {
  code: string;
  name: string;
  native_name: string;
  locale: string;
  flag: string;
}

export interface BrokerageOption {
  id: string;
  name: string;
}

export interface GICSClassification {
  sector_name: string;
  sub_industry_name: string;
}

export type TransactionType = 'BUY' | 'SELL';

export interface TransactionCreateInput {
  broker: string;
  market: string;
  code: string;
  transaction_type: TransactionType;
  quantity: number;
  price: number;
  commission: number;
  currency: string;
  sector: string;
  sub_sector: string;
  traded_at: string;
  reason: string;
}

export interface TransactionRecord extends TransactionCreateInput {
  id: string;
}

export interface StockQuote {
  price: number;
  change_percent?: number | null;
  previous_close?: number | null;
}

export interface PerformanceHistoryPayload {
  holdings: HoldingInput[];
  cash_balances: CashBalanceInput[];
}

export interface PerformanceHistorySnapshot {
  revision: number;
  date: string;
  payload: PerformanceHistoryPayload;
}

export interface BenchmarkHistoryPoint {
  date: string;
  value: number;
}

export type PerformanceStatus = 'unknown' | 'no_transactions' | 'insufficient_history' | 'ready';

export interface PerformanceHistoryResponse {
  revision: number;
  snapshots: PerformanceHistorySnapshot[];
  current_snapshot?: PerformanceHistorySnapshot | null;
  benchmark: BenchmarkHistoryPoint[];
  status?: PerformanceStatus | null;
  eligible_from?: string | null;
  transaction_count?: number | null;
}

/** The stored copy of the last downloaded history; revision 0 and empty lists when nothing is cached. */
export type PerformanceHistoryCache = PerformanceHistoryResponse;

export interface PerformancePoint {
  date: string;
  value_percent: number;
}

export interface PerformanceResponse {
  account: PerformancePoint[];
  spx: PerformancePoint[];
}

export const PERFORMANCE_RANGES = ['1m', '3m', 'ytd', '1y', 'all'] as const;
export type PerformanceRange = (typeof PERFORMANCE_RANGES)[number];

export const ACTIVE_TABS = ['holdings', 'balances', 'transactions'] as const;
export type ActiveTab = (typeof ACTIVE_TABS)[number];

export type HoldingViewMode = 'separate' | 'combined';

/** The host's `calculate_money_comparison` answer: what the account's deposits and withdrawals
 * would be worth had each gone into the S&P 500 on its day (the "twin"). Amounts are US
 * dollars; a number is null where the host has none (too little history, no rate). */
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
