// The running interface: its state, controller variables and the services the flows use.
// Flows take the app as their first parameter, so tests drive them with a scripted bridge,
// a fixed clock and recording views instead of a browser.

import type { SignIn } from './auth/sign-in';
import type { Bridge } from './bridge';
import type { Clock } from './clock';
import { emptyPerformanceHistory, type AppState, type Controller } from './state';
import type { KeyValueStore } from './storage';

export interface Views {
  renderLogin(app: App): void;
  renderWorkspace(app: App): void;
  /** Rebuilds the Holdings or Balances grid alone, keeping its scroll offsets. */
  renderDataGrid(app: App): void;
  /** Stops the size observers of the grid and the chart. */
  stopObservers(): void;
}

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
