// Recording a transaction: after a running portfolio save of the session has finished, the
// transaction is sent; then the transactions and the portfolio are reloaded together, the
// holdings analysed again and the performance download restarted.

import { renderWorkspace } from '../app';
import { hasSession, type App } from '../state';
import { errorMessage, joinFailures } from '../errors';
import { text } from '../i18n/text';
import { loadPerformance } from '../performance/performance';
import type { TransactionCreateInput } from '../records';
import { givePortfolioIds } from '../account/record-ids';
import { persist } from '../save/save-lane';

export async function createTransaction(app: App, token: string, payload: TransactionCreateInput): Promise<void> {
  const { state, control } = app;
  const sessionChanged = () => new Error(text('sessionChanged', state.language));

  // A failure of the running save ends here and shows in the dialog; nothing is sent.
  const lane = control.activeSave;
  if (lane && lane.token === token) await lane.promise;
  if (!hasSession(state, token)) throw sessionChanged();
  // Edits an earlier failed save left waiting go out now: the portfolio is replaced by the
  // service's copy below, which would drop them. A failure here shows in the dialog too.
  if (control.lastSaveError !== '') {
    await persist(app, false);
    const joined = control.activeSave;
    if (joined && joined.token === token) await joined.promise;
    if (!hasSession(state, token)) throw sessionChanged();
  }

  state.transactionSaving = true;
  try {
    const created = await app.bridge.invoke('create_transaction', { token, payload });
    if (!hasSession(state, token)) return;
    if (!state.transactions.some((record) => record.id === created.id)) {
      state.transactions = [...state.transactions, created];
    }

    const [transactions, portfolio] = await Promise.allSettled([
      app.bridge.invoke('get_transactions', { token }),
      app.bridge.invoke('get_portfolio', { token }),
    ]);
    if (!hasSession(state, token)) return;

    const failures: string[] = [];
    if (transactions.status === 'fulfilled') state.transactions = transactions.value;
    else failures.push(errorMessage(transactions.reason));
    if (portfolio.status === 'fulfilled') {
      state.portfolio = givePortfolioIds(portfolio.value);
      try {
        const summary = await app.bridge.invoke('analyze_holdings', { holdings: portfolio.value.holdings });
        if (!hasSession(state, token)) return;
        state.localSummary = summary;
      } catch (failure) {
        if (!hasSession(state, token)) return;
        state.localSummary = null;
        failures.push(errorMessage(failure));
      }
    } else {
      failures.push(errorMessage(portfolio.reason));
    }
    state.error = joinFailures(failures);

    state.performanceByRange = {};
    state.moneyComparisonByRange = {};
    renderWorkspace(app);
    void loadPerformance(app, state.performanceRange);
  } finally {
    // A new session has flags of its own; only this session's flag is cleared.
    if (hasSession(state, token)) state.transactionSaving = false;
  }
}
