// The one state record the views are drawn from, the controller variables beside it, the
// preferences read from local storage at start-up, and the app that carries them to the flows.
// Every flow imports these; this file imports no flow.

import type { SignIn } from './auth/sign-in';
import type { Bridge } from './bridge';
import type { Clock, TimerHandle } from './clock';
import type {
  ActiveTab,
  AuthSession,
  BrokerageOption,
  CurrencyOption,
  GICSClassification,
  HoldingViewMode,
  LanguageOption,
  LocalSummary,
  PerformanceHistoryCache,
  PerformanceRange,
  PerformanceResponse,
  Portfolio,
  TransactionRecord,
} from './records';
import type { MoneyComparisonEntry } from './performance/money-comparison-types';
import { readPreference, type KeyValueStore } from './storage';

export interface AppState {
  session: AuthSession | null;
  portfolio: Portfolio | null;
  localSummary: LocalSummary | null;
  currencies: CurrencyOption[];
  languages: LanguageOption[];
  brokerages: BrokerageOption[];
  classifications: GICSClassification[];
  transactions: TransactionRecord[];
  performanceRange: PerformanceRange;
  performanceByRange: Partial<Record<PerformanceRange, PerformanceResponse>>;
  performanceHistory: PerformanceHistoryCache;
  performanceLoading: boolean;
  /** Each range's comparison with a twin that put the same money into the S&P 500. */
  moneyComparisonByRange: Partial<Record<PerformanceRange, MoneyComparisonEntry>>;
  /** What the trend chart draws: the two returns in percent, or the two values and the money put in. */
  trendScale: TrendScale;
  transactionSaving: boolean;
  reportingCurrency: string;
  language: string;
  activeTab: ActiveTab;
  holdingViewMode: HoldingViewMode;
  statsExpanded: Record<ActiveTab, boolean>;
  busy: boolean;
  loginBrowserOpened: boolean;
  emailSent: boolean;
  email: string;
  emailCode: string;
  emailBusy: boolean;
  saving: boolean;
  status: string;
  error: string;
}

export type TrendScale = 'percent' | 'money';

export const PREFERENCE_KEYS = {
  reportingCurrency: 'tarnvelle-reporting-currency',
  language: 'tarnvelle-language',
  holdingViewMode: 'tarnvelle-holding-view-mode',
  holdingWidths: 'tarnvelle-holding-widths',
  combinedHoldingWidths: 'tarnvelle-combined-holding-widths',
  balanceWidths: 'tarnvelle-balance-widths',
} as const;

export const DEFAULT_HOLDING_WIDTHS: readonly number[] = [
  100, 64, 130, 135, 72, 100, 76, 96, 112, 104, 116, 132, 142, 128, 72,
];
// The combined grid has neither the brokerage column (first) nor the action column (last).
export const DEFAULT_COMBINED_HOLDING_WIDTHS: readonly number[] = DEFAULT_HOLDING_WIDTHS.slice(1, -1);
export const DEFAULT_BALANCE_WIDTHS: readonly number[] = [160, 90, 150, 140, 150, 110, 170, 72];

export const MIN_COLUMN_WIDTH = 48;
export const MAX_COLUMN_WIDTH = 600;

export function emptyPerformanceHistory(): PerformanceHistoryCache {
  return { revision: 0, snapshots: [], benchmark: [] };
}

export function createState(store: KeyValueStore): AppState {
  return {
    session: null,
    portfolio: null,
    localSummary: null,
    currencies: [],
    languages: [],
    brokerages: [],
    classifications: [],
    transactions: [],
    performanceRange: '1m',
    performanceByRange: {},
    performanceHistory: emptyPerformanceHistory(),
    performanceLoading: false,
    moneyComparisonByRange: {},
    trendScale: 'percent',
    transactionSaving: false,
    reportingCurrency: readPreference(store, PREFERENCE_KEYS.reportingCurrency) ?? 'USD',
    language: readPreference(store, PREFERENCE_KEYS.language) ?? 'en-US',
    activeTab: 'holdings',
    holdingViewMode:
      readPreference(store, PREFERENCE_KEYS.holdingViewMode) === 'combined' ? 'combined' : 'separate',
    statsExpanded: { holdings: true, balances: true, transactions: true },
    busy: false,
    loginBrowserOpened: false,
    emailSent: false,
    email: '',
    emailCode: '',
    emailBusy: false,
    saving: false,
    status: '',
    error: '',
  };
}

/**
 * A stored width array is taken only whole: valid JSON, exactly `count` elements, each a finite
 * number within the column limits. Anything else gives a fresh copy of the defaults.
 */
export function parseWidths(stored: string | null, defaults: readonly number[]): number[] {
  if (stored !== null) {
    try {
      const parsed: unknown = JSON.parse(stored);
      if (
        Array.isArray(parsed) &&
        parsed.length === defaults.length &&
        parsed.every(
          (width) =>
            typeof width === 'number' &&
            Number.isFinite(width) &&
            width >= MIN_COLUMN_WIDTH &&
            width <= MAX_COLUMN_WIDTH,
        )
      ) {
        return parsed as number[];
      }
    } catch {
      // Not JSON: the defaults apply.
    }
  }
  return [...defaults];
}

/** One save lane: at most one save request per session at a time (client/save/save-lane.ts). */
export interface SaveLane {
  readonly token: string;
  /** Another save was asked for while a request was out. */
  queued: boolean;
  /** Each successful pass clears the summary and tells the save listeners. */
  readonly refreshList: boolean;
  /** Ends when the lane has ended; fails with the lane's failure. */
  promise: Promise<void>;
}

/** A save of the session of `token` has finished; the rows of `rowIDs` want fresh quotes. */
export interface SaveFinished {
  readonly token: string;
  readonly rowIDs: readonly string[];
}

export type SaveListener = (saved: SaveFinished) => void;

export interface GridSort {
  column: string;
  descending: boolean;
}

export interface Controller {
  loadGeneration: number;
  activeSave: SaveLane | null;
  lastSaveError: string;
  /** Told after each save that wants the list refreshed; they live as long as the app. */
  readonly saveListeners: SaveListener[];
  listRefreshGeneration: number;
  listRefreshTimer: TimerHandle | null;
  deletingHoldingIds: Set<string>;
  deletingBalanceIds: Set<string>;
  refreshingToken: string | null;
  holdingsSort: GridSort | null;
  balancesSort: GridSort | null;
  holdingWidths: number[];
  combinedHoldingWidths: number[];
  balanceWidths: number[];
}

export function createController(store: KeyValueStore): Controller {
  return {
    loadGeneration: 0,
    activeSave: null,
    lastSaveError: '',
    saveListeners: [],
    listRefreshGeneration: 0,
    listRefreshTimer: null,
    deletingHoldingIds: new Set(),
    deletingBalanceIds: new Set(),
    refreshingToken: null,
    holdingsSort: null,
    balancesSort: null,
    holdingWidths: parseWidths(readPreference(store, PREFERENCE_KEYS.holdingWidths), DEFAULT_HOLDING_WIDTHS),
    combinedHoldingWidths: parseWidths(
      readPreference(store, PREFERENCE_KEYS.combinedHoldingWidths),
      DEFAULT_COMBINED_HOLDING_WIDTHS,
    ),
    balanceWidths: parseWidths(readPreference(store, PREFERENCE_KEYS.balanceWidths), DEFAULT_BALANCE_WIDTHS),
  };
}

export interface Views {
  renderLogin(app: App): void;
  renderWorkspace(app: App): void;
  /** Rebuilds the Holdings or Balances grid alone, keeping its scroll offsets. */
  renderDataGrid(app: App): void;
  /** Stops the size observers of the grid and the chart. */
  stopObservers(): void;
}

/**
 * The running interface: its state, controller variables and the services the flows use.
 * Flows take the app as their first parameter, so tests drive them with a scripted bridge,
 * a fixed clock and recording views instead of a browser.
 */
export interface App {
  readonly state: AppState;
  readonly control: Controller;
  readonly bridge: Bridge;
  readonly clock: Clock;
  readonly store: KeyValueStore;
  readonly signIn: SignIn;
  readonly views: Views;
}

export function hasSession(state: AppState, token: string): boolean {
  return state.session !== null && state.session.access_token === token;
}
