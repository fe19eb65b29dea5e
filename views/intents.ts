// What the views may ask for. Views receive the state and these functions and never import
// flows; client/ builds the intents and wires them to its flows. Rows are named by record id,
// so an action reaches the record its row shows even when the list changed under the grid.

import type { ActiveTab, HoldingViewMode, PerformanceRange } from '../client/records';
import type { AppState, GridSort, TrendScale } from '../client/state';

/**
 * The grid settings that live for the process: sorts, column widths and running deletions.
 * Views read them; the sort and width intents change them.
 */
export interface GridSettings {
  readonly holdingsSort: Readonly<GridSort> | null;
  readonly balancesSort: Readonly<GridSort> | null;
  readonly holdingWidths: readonly number[];
  readonly combinedHoldingWidths: readonly number[];
  readonly balanceWidths: readonly number[];
  readonly deletingHoldingIds: ReadonlySet<string>;
  readonly deletingBalanceIds: ReadonlySet<string>;
}

/** Everything a workspace render reads. */
export interface WorkspaceModel {
  readonly state: Readonly<AppState>;
  readonly grid: GridSettings;
}

/** The local keys under which the grids keep their column widths. */
export type WidthsKey =
  | 'tarnvelle-holding-widths'
  | 'tarnvelle-combined-holding-widths'
  | 'tarnvelle-balance-widths';

/** The grids with a sort of their own; the combined view shares the holdings sort. */
export type SortedGrid = 'holdings' | 'balances';

export interface EditorOpeners {
  addHolding(): void;
  /** Opens the holding editor on the holding with this id. */
  editHolding(id: string): void;
  addBalance(): void;
  /** Opens the balance editor on the cash balance with this id. */
  editBalance(id: string): void;
  addCustomBrokerage(): void;
  addTransaction(): void;
}

export interface WorkspaceIntents extends EditorOpeners {
  selectTab(tab: ActiveTab): void;
  /** Flips the active tab's statistics and renders; the view keeps scroll and focus. */
  toggleStatistics(): void;
  dismissError(): void;
  signOut(): void;
  chooseReportingCurrency(code: string): void;
  chooseLanguage(code: string): void;
  /** Deletes the holding with this id after confirmation; the row returns on failure. */
  deleteHolding(id: string): void;
  deleteBalance(id: string): void;
  refreshPrices(): void;
  /** Stores the mode, clears a broker sort for the combined view and rebuilds the grid. */
  setHoldingViewMode(mode: HoldingViewMode): void;
  /**
   * Sorts the grid by the column, ascending, or flips the direction when it is sorted by that
   * column already. The view rebuilds the grid itself.
   */
  sortBy(grid: SortedGrid, column: string): void;
  /**
   * Sets the width of one column of the width list of `key` (changed in place, so a grid
   * drawn from it lays its columns out anew on its next sync); nothing is stored yet.
   */
  resizeColumn(key: WidthsKey, column: number, width: number): void;
  /** Keeps the width list of `key` in local storage, after a finished drag or a reset. */
  storeColumnWidths(key: WidthsKey): void;
  selectRange(range: PerformanceRange): void;
  /** Draws the trend chart in percent or in money, and renders. */
  chooseTrendScale(scale: TrendScale): void;
}

export interface LoginIntents {
  emailChanged(value: string): void;
  /** The code field's content; the view has already kept only its digits. */
  codeChanged(digits: string): void;
  sendCode(): void;
  verifyCode(): void;
  resendCode(): void;
  startGoogle(): void;
}
