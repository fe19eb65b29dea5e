import { describe, expect, it } from 'vitest';
import { flush } from '../testing/fake-bridge';
import { createTestApp, session } from '../testing/test-app';
import { onSignInError, signOut } from './session-flows';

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
