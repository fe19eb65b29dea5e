// The one state record the views are drawn from, the controller variables beside it, and the
// preferences read from local storage at start-up.

import type { TimerHandle } from './clock';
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
import type { SaveLane } from './save/save-lane';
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

export interface GridSort {
  column: string;
  descending: boolean;
}

export interface Controller {
  loadGeneration: number;
  activeSave: SaveLane | null;
  lastSaveError: string;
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
