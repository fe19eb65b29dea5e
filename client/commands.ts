// The bridge's command contract: every command the host answers, with the argument object
// the interface sends and the JSON value it gets back. `invoke` and the scripted test bridge
// are typed from this map, so a misspelt name or argument key fails the type check.
// Only type imports here: the command-name check loads this file without the rest.

import type {
  AuthSession,
  BenchmarkHistoryPoint,
  BrokerageOption,
  CurrencyOption,
  GICSClassification,
  HoldingInput,
  LanguageOption,
  LocalSummary,
  MoneyComparison,
  PerformanceHistoryResponse,
  PerformanceHistorySnapshot,
  PerformanceResponse,
  Portfolio,
  PortfolioPayload,
  StockQuote,
  TransactionCreateInput,
  TransactionRecord,
} from './records';

type NoArgs = Record<string, never>;
interface TokenArgs {
  token: string;
}
interface MarketLookupArgs extends TokenArgs {
  symbol: string;
  market: string;
}

export interface Commands {
  // Sign-in and the stored session.
  exchange_auth_code: { args: { code: string; codeVerifier: string }; result: AuthSession };
  /** The service's reply object (`sent`, `expires_in`), read defensively by the caller. */
  request_email_code: { args: { email: string; codeChallenge: string }; result: unknown };
  verify_email_code: { args: { email: string; code: string; codeVerifier: string }; result: AuthSession };
  prepare_auth_callback: { args: NoArgs; result: null };
  save_session: { args: { session: AuthSession }; result: null };
  /** The stored session or null; read defensively, since the store may hold anything. */
  load_session: { args: NoArgs; result: AuthSession | null };
  clear_session: { args: NoArgs; result: null };
  logout_remote: { args: TokenArgs; result: unknown };

  // Service data.
  get_portfolio: { args: TokenArgs; result: Portfolio };
  get_currencies: { args: TokenArgs; result: CurrencyOption[] };
  get_languages: { args: TokenArgs; result: LanguageOption[] };
  get_brokerages: { args: TokenArgs; result: BrokerageOption[] };
  get_gics_classifications: { args: TokenArgs; result: GICSClassification[] };
  get_transactions: { args: TokenArgs; result: TransactionRecord[] };
  get_performance: { args: TokenArgs & { from: string }; result: PerformanceResponse };
  get_performance_history: {
    args: TokenArgs & { sinceRevision: number; benchmarkFrom?: string | null };
    result: PerformanceHistoryResponse;
  };
  create_transaction: { args: TokenArgs & { payload: TransactionCreateInput }; result: TransactionRecord };
  create_brokerage: { args: TokenArgs & { name: string }; result: BrokerageOption };
  save_portfolio: { args: TokenArgs & { payload: PortfolioPayload }; result: Portfolio };
  fetch_stock_quote: { args: MarketLookupArgs; result: StockQuote | null };
  /** A JSON object whose members vary; read by the classification reader. */
  fetch_stock_classification: { args: MarketLookupArgs; result: unknown };

  // Local calculations.
  analyze_holdings: { args: { holdings: HoldingInput[] }; result: LocalSummary };
  calculate_performance_history: {
    args: {
      snapshots: PerformanceHistorySnapshot[];
      benchmark: BenchmarkHistoryPoint[];
      from: string;
      eligibleFrom?: string | null;
    };
    result: PerformanceResponse;
  };
  /** Numbers are null where they cannot be given (too little history, no rate). */
  calculate_money_comparison: {
    args: Commands['calculate_performance_history']['args'];
    result: MoneyComparison;
  };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]['args'];
export type CommandResult<K extends CommandName> = Commands[K]['result'];

/** The argument list of `invoke`: optional for commands that take no arguments. */
export type InvokeArgs<K extends CommandName> = NoArgs extends CommandArgs<K>
  ? [args?: CommandArgs<K>]
  : [args: CommandArgs<K>];

/** The typed call every bridge offers. */
export type Invoke = <K extends CommandName>(name: K, ...args: InvokeArgs<K>) => Promise<CommandResult<K>>;

// A record with exactly the map's keys, so the list below can neither miss nor add a name.
const NAMES: { readonly [K in CommandName]: true } = {
  exchange_auth_code: true,
  request_email_code: true,
  verify_email_code: true,
  prepare_auth_callback: true,
  save_session: true,
  load_session: true,
  clear_session: true,
  logout_remote: true,
  get_portfolio: true,
  get_currencies: true,
  get_languages: true,
  get_brokerages: true,
  get_gics_classifications: true,
  get_transactions: true,
  get_performance: true,
  get_performance_history: true,
  create_transaction: true,
  create_brokerage: true,
  save_portfolio: true,
  fetch_stock_quote: true,
  fetch_stock_classification: true,
  analyze_holdings: true,
  calculate_performance_history: true,
  calculate_money_comparison: true,
};

/** Every command name of the contract, sorted. */
export const COMMAND_NAMES: readonly CommandName[] = (Object.keys(NAMES) as CommandName[]).sort();
