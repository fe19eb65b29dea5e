// The whole-view operations of the running app: drawing the view its session calls for, and
// dropping the signed-in account. The app's types and the session check are in state.ts.

import { emptyPerformanceHistory, type App } from './state';

export function render(app: App): void {
  if (app.state.session) app.views.renderWorkspace(app);
  else app.views.renderLogin(app);
}

export function renderWorkspace(app: App): void {
  app.views.renderWorkspace(app);
}

/** Drops everything of the signed-in account; the session itself is set by the callers. */
export function clearAccount(app: App): void {
  const { state, control } = app;
  control.listRefreshGeneration += 1;
  if (control.listRefreshTimer !== null) {
    app.clock.clearTimer(control.listRefreshTimer);
    control.listRefreshTimer = null;
  }
  app.views.stopObservers();
  control.loadGeneration += 1;
  control.activeSave = null;
  control.refreshingToken = null;
  control.lastSaveError = '';

  state.portfolio = null;
  state.localSummary = null;
  state.brokerages = [];
  state.classifications = [];
  state.transactions = [];
  state.currencies = [];
  state.languages = [];
  state.performanceByRange = {};
  state.moneyComparisonByRange = {};
  state.trendScale = 'percent';
  state.performanceHistory = emptyPerformanceHistory();
  state.performanceRange = '1m';
  state.performanceLoading = false;
  state.transactionSaving = false;
  state.saving = false;
  state.busy = false;
  state.loginBrowserOpened = false;
  state.status = '';
  state.error = '';
  state.activeTab = 'holdings';
}
