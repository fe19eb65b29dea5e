// Start-up: the sign-in callbacks are registered before the stored session is read; a stored
// session opens the account, otherwise the login view is drawn.

import { render } from './app';
import { onAuthenticated, onSignInError, openSession } from './account/session-flows';
import type { CryptoSource } from './auth/pkce';
import { SignIn } from './auth/sign-in';
import type { Bridge } from './bridge';
import type { Clock } from './clock';
import type { AuthSession } from './records';
import { errorMessage } from './errors';
import { refreshListAfterSaves } from './save/list-refresh';
import { createController, createState, type App, type Views } from './state';
import type { KeyValueStore } from './storage';

export const ROOT_NOT_FOUND = 'Application root was not found.';

export interface StartOptions {
  root: HTMLElement | null;
  createViews(root: HTMLElement): Views;
  bridge: Bridge;
  clock: Clock;
  store: KeyValueStore;
  crypto: CryptoSource;
  apiBaseUrl: string;
}

export async function startInterface(options: StartOptions): Promise<App> {
  const { root } = options;
  if (!root) throw new Error(ROOT_NOT_FOUND);
  const app: App = {
    state: createState(options.store),
    control: createController(options.store),
    bridge: options.bridge,
    clock: options.clock,
    store: options.store,
    signIn: new SignIn(options.bridge, options.crypto, options.apiBaseUrl),
    views: options.createViews(root),
  };
  refreshListAfterSaves(app);
  await app.signIn.initializeDeepLinks(
    (session) => onAuthenticated(app, session),
    (message) => onSignInError(app, message),
  );
  let stored: AuthSession | null = null;
  let unreadable = '';
  try {
    stored = await app.signIn.loadSession();
  } catch (failure) {
    // A store that cannot be read counts as signed out, but the user is told why (a locked
    // keyring keeps the session; signing in again without unlocking it would not).
    unreadable = errorMessage(failure);
  }
  // A sign-in that completed while the store was read stays.
  if (app.state.session) return app;
  if (stored) {
    app.state.session = stored;
    await openSession(app);
  } else {
    app.state.error = unreadable;
    render(app);
  }
  return app;
}
