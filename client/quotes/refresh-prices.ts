// The refresh-prices action of the holdings toolbar: quotes for every holding, a new analysis
// and a save. One run at a time, and none while a save runs.

import { render } from '../app';
import { hasSession, type App } from '../state';
import { errorMessage, joinFailures } from '../errors';
import { text } from '../i18n/text';
import { persist } from '../save/save-lane';
import { shownHolding, updateQuotes } from './update-quotes';

export async function refreshPrices(app: App): Promise<void> {
  const { state, control } = app;
  if (!state.session || !state.portfolio || state.saving || control.refreshingToken !== null) return;
  const token = state.session.access_token;
  control.refreshingToken = token;
  state.saving = true;
  state.status = `${text('refreshing', state.language)} 0/${state.portfolio.holdings.length}`;
  render(app);
  try {
    // Quotes land in the holdings shown when they arrive: a save meanwhile replaces the list.
    const quotes = await updateQuotes(app, [...state.portfolio.holdings], token, undefined, shownHolding(app));
    if (!hasSession(state, token) || !state.portfolio) return;
    state.error = joinFailures(quotes.failures);
    const summary = await app.bridge.invoke('analyze_holdings', { holdings: state.portfolio.holdings });
    if (!hasSession(state, token)) return;
    state.localSummary = summary;
    await persist(app);
  } catch (failure) {
    if (hasSession(state, token)) state.error = errorMessage(failure);
    throw failure;
  } finally {
    if (control.refreshingToken === token) {
      control.refreshingToken = null;
      if (hasSession(state, token)) {
        state.saving = false;
        render(app);
      }
    }
  }
}
