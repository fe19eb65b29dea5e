// The save lane: at most one save request per session at a time; saves asked for while one is
// out fold into a single further pass that sends the state of the moment it starts. A finished
// save is told to the save listeners (the list refresh is one); the lane knows none of them.

import { render } from '../app';
import { CLIENT_TAG } from '../config';
import { errorMessage } from '../errors';
import { text } from '../i18n/text';
import type { CashBalance, Holding, Portfolio } from '../records';
import { hasSession, type App, type SaveFinished, type SaveLane, type SaveListener } from '../state';

/** Adds a listener told after each save that wants the list refreshed, in the order added. */
export function onSaveFinished(app: App, listener: SaveListener): void {
  app.control.saveListeners.push(listener);
}

function saveFinished(app: App, saved: SaveFinished): void {
  for (const listener of app.control.saveListeners) listener(saved);
}

interface SavedLists {
  holdings: Holding[];
  cash_balances: CashBalance[];
}

/** The saved content as canonical text: two states are the same exactly when these are equal. */
export function portfolioData(portfolio: Pick<Portfolio, 'holdings' | 'cash_balances'>): string {
  return JSON.stringify({ holdings: portfolio.holdings, cash_balances: portfolio.cash_balances });
}

/** The saved portfolio, each holding keeping the day change of the submitted holding of its id. */
export function retainQuoteFields(saved: Portfolio, submitted: readonly Holding[]): Portfolio {
  const dayChanges = new Map<string, Holding['day_change_percent']>();
  for (const holding of submitted) {
    if (typeof holding.id === 'string' && !dayChanges.has(holding.id)) {
      dayChanges.set(holding.id, holding.day_change_percent);
    }
  }
  const holdings = saved.holdings.map((holding) => {
    const { day_change_percent: _serviceValue, ...rest } = holding;
    const kept = typeof holding.id === 'string' ? dayChanges.get(holding.id) : undefined;
    return kept === undefined ? rest : { ...rest, day_change_percent: kept };
  });
  return { ...saved, holdings };
}

export async function persist(app: App, refreshList = true): Promise<void> {
  const { state, control } = app;
  if (!state.session || !state.portfolio) return;
  const token = state.session.access_token;
  const running = control.activeSave;
  if (running && running.token === token) {
    running.queued = true;
    return;
  }
  const lane: SaveLane = { token, queued: false, refreshList, promise: Promise.resolve() };
  control.activeSave = lane;
  lane.promise = drainSaves(app, lane);
  await lane.promise;
}

async function drainSaves(app: App, lane: SaveLane): Promise<void> {
  const { state, control } = app;
  state.saving = true;
  state.status = '';
  if (state.error === control.lastSaveError) state.error = '';
  control.lastSaveError = '';
  const laneIsCurrent = () => state.portfolio !== null && hasSession(state, lane.token) && control.activeSave === lane;
  try {
    do {
      lane.queued = false;
      if (!laneIsCurrent()) return;
      const submitted = portfolioData(state.portfolio!);
      // The request carries a copy, so edits made while it is out do not reach it.
      const lists = JSON.parse(submitted) as SavedLists;
      const saved = await app.bridge.invoke('save_portfolio', {
        token: lane.token,
        payload: { holdings: lists.holdings, cash_balances: lists.cash_balances, snapshot_source: CLIENT_TAG },
      });
      if (!laneIsCurrent()) return;
      if (portfolioData(state.portfolio!) !== submitted) {
        // The lists changed while the request was out: the answer no longer matches them.
        lane.queued = true;
        continue;
      }
      state.portfolio = retainQuoteFields(saved, lists.holdings);
      if (lane.refreshList) {
        state.localSummary = null;
        saveFinished(app, { token: lane.token, rowIDs: [] });
      }
      state.status = text('saved', state.language);
    } while (lane.queued);
  } catch (failure) {
    // A lane of a session that has ended stops quietly: its failure belongs to nobody now.
    if (!hasSession(state, lane.token) || control.activeSave !== lane) return;
    control.lastSaveError = errorMessage(failure);
    state.error = control.lastSaveError;
    throw failure;
  } finally {
    if (control.activeSave === lane) {
      control.activeSave = null;
      if (hasSession(state, lane.token)) {
        state.saving = false;
        render(app);
      }
    }
  }
}

/**
 * The save of the editor dialogs and grid deletes: waits for the save of the session the
 * dialog was opened in, then tells the save listeners, naming `rowIDs` for fresh quotes.
 */
export async function saveEditor(app: App, token: string, rowIDs: readonly string[] = []): Promise<void> {
  const sessionChanged = () => new Error(text('sessionChanged', app.state.language));
  if (!hasSession(app.state, token)) throw sessionChanged();
  await persist(app);
  const lane = app.control.activeSave;
  if (lane && lane.token === token) await lane.promise;
  if (!hasSession(app.state, token)) throw sessionChanged();
  saveFinished(app, { token, rowIDs });
}

/** Runs an action that opens an editor; a failure to open shows in the error banner. */
export async function runEditor(app: App, action: () => unknown): Promise<void> {
  try {
    await action();
  } catch (failure) {
    app.state.error = errorMessage(failure);
    render(app);
  }
}
