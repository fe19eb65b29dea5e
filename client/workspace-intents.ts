// The workspace's intents wired to the flows: tabs, statistics, sign-out, pickers, prices,
// view mode, column widths, row deletes and the editor openers.

import { renderWorkspace } from './app';
import { signOut } from './account/session-flows';
import { editorOpeners } from './editors/editor-intents';
import { loadPerformance } from './performance/performance';
import { selectRange } from './performance/select-range';
import { choosePreference } from './preferences/choose-preference';
import { refreshPrices } from './quotes/refresh-prices';
import { deleteRowById } from './save/delete-row';
import { PREFERENCE_KEYS, type App } from './state';
import { confirmDelete } from '../views/dialogs/confirm-delete';
import type { WorkspaceIntents } from '../views/intents';

function remember(app: App, key: string, value: string): void {
  try {
    app.store.setItem(key, value);
  } catch {
    // A store that refuses writes: the setting still holds until the window closes.
  }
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
    storeColumnWidths: (key, widths) => remember(app, key, JSON.stringify(widths)),
    selectRange: (range) => void selectRange(app, range),
  };
}
