// The workspace's intents wired to the flows: tabs, statistics, sign-out, pickers, prices,
// view mode, grid sorts and column widths, row deletes and the editor openers.

import { renderWorkspace } from './app';
import { signOut } from './account/session-flows';
import { editorOpeners } from './editors/editor-intents';
import { loadPerformance } from './performance/performance';
import { selectRange } from './performance/select-range';
import { choosePreference } from './preferences/choose-preference';
import { refreshPrices } from './quotes/refresh-prices';
import { deleteRowById } from './save/delete-row';
import { MAX_COLUMN_WIDTH, MIN_COLUMN_WIDTH, PREFERENCE_KEYS, type App, type Controller, type GridSort } from './state';
import { confirmDelete } from '../views/dialogs/confirm-delete';
import type { WidthsKey, WorkspaceIntents } from '../views/intents';

function remember(app: App, key: string, value: string): void {
  try {
    app.store.setItem(key, value);
  } catch {
    // A store that refuses writes: the setting still holds until the window closes.
  }
}

/** The width list the grids keep under `key`; the grids read this very array. */
function widthList(control: Controller, key: WidthsKey): number[] {
  switch (key) {
    case PREFERENCE_KEYS.holdingWidths:
      return control.holdingWidths;
    case PREFERENCE_KEYS.combinedHoldingWidths:
      return control.combinedHoldingWidths;
    case PREFERENCE_KEYS.balanceWidths:
      return control.balanceWidths;
  }
}

/** A click on a sort header: ascending by a new column, the other direction by the same one. */
function nextSort(current: GridSort | null, column: string): GridSort {
  return { column, descending: current !== null && current.column === column ? !current.descending : false };
}

export function workspaceIntents(app: App, renderDataGrid: () => void): WorkspaceIntents {
  const { state, control } = app;
  const confirm = () => confirmDelete(state.language);
  return {
    ...editorOpeners(app),
    selectTab: (tab) => {
      state.activeTab = tab;
      state.status = '';
      renderWorkspace(app);
      if (tab === 'transactions') void loadPerformance(app, state.performanceRange);
    },
    toggleStatistics: () => {
      state.statsExpanded[state.activeTab] = !state.statsExpanded[state.activeTab];
      renderWorkspace(app);
    },
    dismissError: () => {
      state.error = '';
      renderWorkspace(app);
    },
    signOut: () => void signOut(app),
    chooseReportingCurrency: (code) => choosePreference(app, 'reporting-currency', code),
    chooseLanguage: (code) => choosePreference(app, 'language', code),
    deleteHolding: (id) => void deleteRowById(app, 'holdings', id, confirm),
    deleteBalance: (id) => void deleteRowById(app, 'cash_balances', id, confirm),
    // Its failure is already in the error banner.
    refreshPrices: () => void refreshPrices(app).catch(() => undefined),
    setHoldingViewMode: (mode) => {
      state.holdingViewMode = mode;
      remember(app, PREFERENCE_KEYS.holdingViewMode, mode);
      if (mode === 'combined' && control.holdingsSort?.column === 'broker') control.holdingsSort = null;
      renderDataGrid();
    },
    sortBy: (grid, column) => {
      if (grid === 'balances') control.balancesSort = nextSort(control.balancesSort, column);
      else control.holdingsSort = nextSort(control.holdingsSort, column);
    },
    resizeColumn: (key, column, width) => {
      const widths = widthList(control, key);
      // Only a column the list has: a stored list of another length is refused at start-up.
      if (!Number.isInteger(column) || column < 0 || column >= widths.length || !Number.isFinite(width)) return;
      widths[column] = Math.min(MAX_COLUMN_WIDTH, Math.max(MIN_COLUMN_WIDTH, width));
    },
    storeColumnWidths: (key) => remember(app, key, JSON.stringify(widthList(control, key))),
    selectRange: (range) => void selectRange(app, range),
    chooseTrendScale: (scale) => {
      state.trendScale = scale;
      renderWorkspace(app);
    },
  };
}
