// What happens when a sign-in completes or fails, when a session is opened, and at sign-out.

import { clearAccount, render } from '../app';
import { hasSession, type App } from '../state';
import { errorMessage } from '../errors';
import { calculatePerformanceRange } from '../performance/performance';
import { restorePerformanceHistory } from '../performance/history-cache';
import type { AuthSession } from '../records';
import { loadAccount } from './load-account';

/**
 * Restores the user's cached history, computes the selected range from it (a failure only
 * leaves the range empty) and loads the account, unless another session took over meanwhile.
 */
export async function openSession(app: App, beforeLoad: () => void = () => undefined): Promise<void> {
  const token = app.state.session?.access_token;
  if (token === undefined) return;
  restorePerformanceHistory(app);
  try {
    await calculatePerformanceRange(app, app.state.performanceRange);
  } catch {
    // The range stays without a series until the history is downloaded again.
  }
  if (!hasSession(app.state, token)) return;
  beforeLoad();
  await loadAccount(app);
}

export async function onAuthenticated(app: App, session: AuthSession): Promise<void> {
  clearAccount(app);
  app.state.session = session;
  await openSession(app, () => {
    app.state.error = '';
  });
}

export function onSignInError(app: App, message: string): void {
  app.state.busy = false;
  app.state.loginBrowserOpened = false;
  app.state.error = message;
  render(app);
}

export async function signOut(app: App): Promise<void> {
  const session = app.state.session;
  clearAccount(app);
  app.state.session = null;
  render(app);
  if (!session) return;
  try {
    await app.signIn.signOut(session);
  } catch (failure) {
    if (!app.state.session) {
      app.state.error = errorMessage(failure);
      render(app);
    }
  }
}
