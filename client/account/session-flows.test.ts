import { describe, expect, it } from 'vitest';
import type { PerformanceHistoryCache, PerformanceResponse } from '../records';
import { scheduleListRefresh } from '../save/list-refresh';
import { flush } from '../testing/fake-bridge';
import { createTestApp, holding, portfolio, session } from '../testing/test-app';
import { onAuthenticated, onSignInError, signOut } from './session-flows';

describe('sign-out', () => {
  it('shows the login view at once, ends the session at the service, then clears the stored one', async () => {
    const test = createTestApp();
    const { app, bridge, views } = test;
    app.state.session = session();
    Object.assign(app.state, { email: 'ada@example.com', emailCode: '1234', emailSent: true, error: 'Old.', status: 'Saved' });
    app.control.loadGeneration = 3;
    const out = signOut(app);
    expect(views.drawn).toEqual(['login']);
    expect(app.state).toMatchObject({ session: null, error: '', status: '', email: 'ada@example.com', emailCode: '1234', emailSent: true });
    expect(app.control.loadGeneration).toBe(4);
    expect(bridge.answer('logout_remote', null).args).toEqual({ token: 'token-a' });
    await flush();
    bridge.answer('clear_session', null);
    await out;
    expect(views.drawn).toEqual(['login']);
  });

  it('shows a failure to clear the stored session on the login view', async () => {
    const test = createTestApp();
    test.app.state.session = session();
    test.bridge.auto('logout_remote', () => {
      throw 'offline';
    });
    const out = signOut(test.app);
    await flush();
    test.bridge.fail('clear_session', 'Keyring is locked.');
    await out;
    expect(test.app.state.error).toBe('Keyring is locked.');
    expect(test.views.drawn).toEqual(['login', 'login']);
  });

  it('keeps a failure away from a session that signed in meanwhile', async () => {
    const test = createTestApp();
    test.app.state.session = session();
    test.bridge.auto('logout_remote', () => null);
    const out = signOut(test.app);
    await flush();
    test.app.state.session = session('token-b');
    test.bridge.fail('clear_session', 'Keyring is locked.');
    await out;
    expect(test.app.state.error).toBe('');
  });
});

describe('sign-in error', () => {
  it('ends the Google wait and shows the text', () => {
    const test = createTestApp();
    Object.assign(test.app.state, { busy: true, loginBrowserOpened: true });
    onSignInError(test.app, 'access_denied');
    expect(test.app.state).toMatchObject({ busy: false, loginBrowserOpened: false, error: 'access_denied' });
    expect(test.views.drawn).toEqual(['login']);
  });
});

describe('sign-in over a previous account', () => {
  const BOB_CACHE: PerformanceHistoryCache = {
    revision: 4,
    snapshots: [{ revision: 4, date: '2026-03-01', payload: { holdings: [], cash_balances: [] } }],
    benchmark: [],
    status: 'ready',
  };
  const SERIES: PerformanceResponse = { account: [{ date: '2026-03-02', value_percent: 1 }], spx: [] };

  function previousAccount(store: Record<string, string> = {}) {
    const test = createTestApp({ store });
    const { app } = test;
    app.state.session = session();
    Object.assign(app.state, {
      portfolio: portfolio([holding('h1', 'AAPL')]),
      performanceHistory: { revision: 1, snapshots: [], benchmark: [], status: 'ready' },
      performanceByRange: { ytd: SERIES },
      performanceRange: 'ytd',
      activeTab: 'transactions',
      reportingCurrency: 'EUR',
      language: 'ja-JP',
      email: 'bob@example.com',
      emailSent: true,
      loginBrowserOpened: true,
      busy: true,
      status: 'Saved',
      error: 'Old.',
    });
    scheduleListRefresh(app, 'token-a');
    return test;
  }

  it("drops the old account, restores the new user's cache and computes its range before loading", async () => {
    const test = previousAccount({ 'tarnvelle-performance-history:bob%40example.com': JSON.stringify(BOB_CACHE) });
    const { app, bridge } = test;
    const signingIn = onAuthenticated(app, session('token-b', 'Bob@Example.com'));
    expect(test.clock.pendingTimers).toBe(0);
    expect(app.state).toMatchObject({
      portfolio: null,
      performanceHistory: BOB_CACHE,
      performanceByRange: {},
      performanceRange: '1m',
      activeTab: 'holdings',
      status: '',
      loginBrowserOpened: false,
      reportingCurrency: 'EUR',
      language: 'ja-JP',
      email: 'bob@example.com',
      emailSent: true,
    });
    expect(app.state.session!.access_token).toBe('token-b');
    expect(bridge.pending().map((call) => call.name)).toEqual(['calculate_performance_history', 'calculate_money_comparison']);
    bridge.answer('calculate_performance_history', SERIES);
    await flush();
    expect(app.state.performanceByRange).toEqual({ '1m': SERIES });
    expect(bridge.pending('get_portfolio').map((call) => call.args.token)).toEqual(['token-b']);
    for (const call of bridge.pending()) call.reject('offline');
    await signingIn;
    expect(app.state).toMatchObject({ error: 'offline', busy: false });
  });

  it('starts the new user from an empty history, never from the previous one', async () => {
    const test = previousAccount();
    const { app, bridge } = test;
    const signingIn = onAuthenticated(app, session('token-b', 'bob@example.com'));
    await flush();
    expect(app.state.performanceHistory).toEqual({ revision: 0, snapshots: [], benchmark: [] });
    expect(bridge.callsOf('calculate_performance_history')).toHaveLength(0);
    expect(bridge.pending('get_portfolio').map((call) => call.args.token)).toEqual(['token-b']);
    for (const call of bridge.pending()) call.reject('offline');
    await signingIn;
  });
});
