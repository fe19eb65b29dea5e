// The list refresh after a save: analyse the saved holdings at once, then fetch quotes for the
// edited rows only and, when a price changed, analyse and save once more.

import { renderWorkspace } from '../app';
import { hasSession, type App } from '../state';
import { errorMessage, joinFailures } from '../errors';
import type { Holding } from '../records';
import { updateQuotes } from '../quotes/update-quotes';
import { onSaveFinished, persist, portfolioData } from './save-lane';

/** Every finished save of `app` schedules a list refresh from now on. */
export function refreshListAfterSaves(app: App): void {
  onSaveFinished(app, (saved) => scheduleListRefresh(app, saved.token, saved.rowIDs));
}

export function scheduleListRefresh(app: App, token: string, rowIDs: readonly string[] = []): void {
  const { control } = app;
  control.listRefreshGeneration += 1;
  const generation = control.listRefreshGeneration;
  if (control.listRefreshTimer !== null) app.clock.clearTimer(control.listRefreshTimer);
  // A 0 ms timer runs after the current handler and every continuation already pending.
  control.listRefreshTimer = app.clock.setTimer(() => {
    control.listRefreshTimer = null;
    void refreshSavedList(app, token, generation, rowIDs);
  }, 0);
}

export async function refreshSavedList(
  app: App,
  token: string,
  generation: number,
  rowIDs: readonly string[],
): Promise<void> {
  const { state, control, bridge } = app;
  if (!hasSession(state, token) || !state.portfolio || control.listRefreshGeneration !== generation) return;
  let submitted = portfolioData(state.portfolio);
  const holdings = (JSON.parse(submitted) as { holdings: Holding[] }).holdings;
  // Any edit meanwhile ends this refresh silently; that edit's save schedules a new one.
  const current = () =>
    hasSession(state, token) &&
    control.listRefreshGeneration === generation &&
    state.portfolio !== null &&
    portfolioData(state.portfolio) === submitted;
  try {
    const summary = await bridge.invoke('analyze_holdings', { holdings });
    if (!current()) return;
    state.localSummary = summary;
    renderWorkspace(app);

    const wanted = new Set(rowIDs);
    const targets = holdings.filter((holding) => typeof holding.id === 'string' && wanted.has(holding.id));
    const quotes = await updateQuotes(app, targets, token, current);
    if (!current()) return;
    state.error = joinFailures([state.error, ...quotes.failures]);
    if (quotes.updated === 0) {
      renderWorkspace(app);
      return;
    }
    state.portfolio!.holdings = holdings;
    state.localSummary = null;
    submitted = portfolioData(state.portfolio!);
    renderWorkspace(app);
    const priced = await bridge.invoke('analyze_holdings', { holdings });
    if (!current()) return;
    state.localSummary = priced;
    renderWorkspace(app);
    await persist(app, false);
  } catch (failure) {
    if (current()) {
      state.error = errorMessage(failure);
      renderWorkspace(app);
    }
  }
}
