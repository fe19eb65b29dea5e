import { describe, expect, it, vi } from 'vitest';
import { errorMessage, UNKNOWN_FAILURE } from '../errors';
import type { AuthSession } from '../records';
import { FakeBridge, flush } from '../testing/fake-bridge';
import { sha256Base64Url } from './pkce';
import { testCrypto } from '../testing/test-crypto';
import {
  CALLBACK_URL,
  CALLBACK_WITHOUT_CODE,
  CODE_NOT_SENT,
  FOUR_DIGIT_CODE,
  INVALID_EMAIL,
  SignIn,
} from './sign-in';

const SESSION: AuthSession = { access_token: 't1', name: 'Ada', email: 'ada@example.com', picture: '' };

function setup() {
  const bridge = new FakeBridge();
  const signIn = new SignIn(bridge, testCrypto, 'https://api.example.test/');
  const authenticated: AuthSession[] = [];
  const errors: string[] = [];
  return { bridge, signIn, authenticated, errors };
}

async function registered() {
  const test = setup();
  await test.signIn.initializeDeepLinks(
    (session) => void test.authenticated.push(session),
    (message) => void test.errors.push(message),
  );
  return test;
}

async function requestCode(test: ReturnType<typeof setup>, email = 'ada@example.com') {
  const request = test.signIn.requestEmailCode(email);
  await vi.waitFor(() => test.bridge.next('request_email_code'));
  test.bridge.answer('request_email_code', { sent: true, expires_in: 600 });
  await request;
}

async function startGoogle(test: ReturnType<typeof setup>) {
  test.bridge.auto('prepare_auth_callback', () => null);
  await test.signIn.startGoogleSignIn();
}

describe('e-mail code request', () => {
  it('sends and remembers the address trimmed and lower-cased with the challenge of the new verifier', async () => {
    const test = setup();
    const request = test.signIn.requestEmailCode('  Ada@Example.COM ');
    await vi.waitFor(() => test.bridge.next('request_email_code'));
    const call = test.bridge.answer('request_email_code', { sent: true, expires_in: 600 });
    await request;
    expect(call.args.email).toBe('ada@example.com');
    expect(test.signIn.pendingEmail).toBe('ada@example.com');
    expect(call.args.codeChallenge).toBe(await sha256Base64Url(testCrypto, test.signIn.pendingVerifier!));
  });

  it('refuses a blank address without asking the host', async () => {
    const test = setup();
    await expect(test.signIn.requestEmailCode('   ')).rejects.toThrow(INVALID_EMAIL);
    expect(test.bridge.calls).toHaveLength(0);
  });

  it.each([
    ['expires_in 0', { sent: true, expires_in: 0 }],
    ['sent false', { sent: false, expires_in: 600 }],
    ['sent empty text', { sent: '', expires_in: 600 }],
    ['sent missing', { expires_in: 600 }],
    ['expires_in null', { sent: true, expires_in: null }],
    ['an empty reply', null],
    ['a list', [true]],
  ])('fails with the not-sent text on %s and keeps the earlier pending state', async (_case, reply) => {
    const test = setup();
    await requestCode(test, 'first@example.com');
    const before = test.signIn.pendingVerifier;
    const request = test.signIn.requestEmailCode('second@example.com');
    await vi.waitFor(() => test.bridge.next('request_email_code'));
    test.bridge.answer('request_email_code', reply);
    await expect(request).rejects.toThrow(CODE_NOT_SENT);
    expect(test.signIn.pendingVerifier).toBe(before);
    expect(test.signIn.pendingEmail).toBe('first@example.com');
  });
});

describe('e-mail code verification', () => {
  it('sends the four digits with the pending verifier, clears it, stores the session and reports it', async () => {
    const test = await registered();
    await requestCode(test);
    const verifier = test.signIn.pendingVerifier;
    const verify = test.signIn.verifyEmailCode('ada@example.com', '12 34');
    const call = test.bridge.answer('verify_email_code', SESSION);
    expect(call.args).toEqual({ email: 'ada@example.com', code: '1234', codeVerifier: verifier });
    await flush();
    expect(test.signIn.pendingVerifier).toBeNull();
    expect(test.authenticated).toEqual([]);
    expect(test.bridge.answer('save_session', null).args).toEqual({ session: SESSION });
    await verify;
    expect(test.authenticated).toEqual([SESSION]);
  });

  it.each([
    ['another address', 'bob@example.com', '1234'],
    ['three digits', 'ada@example.com', '123'],
    ['five digits', 'ada@example.com', '12345'],
  ])('refuses %s without asking the host', async (_case, email, code) => {
    const test = await registered();
    await requestCode(test);
    const callsBefore = test.bridge.calls.length;
    await expect(test.signIn.verifyEmailCode(email, code)).rejects.toThrow(FOUR_DIGIT_CODE);
    expect(test.bridge.calls).toHaveLength(callsBefore);
  });

  it('refuses when nothing is pending', async () => {
    const test = await registered();
    await expect(test.signIn.verifyEmailCode('ada@example.com', '1234')).rejects.toThrow(FOUR_DIGIT_CODE);
  });

  it('keeps the pending state after a failed verification so the code can be corrected', async () => {
    const test = await registered();
    await requestCode(test);
    const verifier = test.signIn.pendingVerifier;
    const verify = test.signIn.verifyEmailCode('ada@example.com', '1234');
    test.bridge.fail('verify_email_code', 'Invalid code.');
    await expect(verify).rejects.toBe('Invalid code.');
    expect(test.signIn.pendingVerifier).toBe(verifier);
    expect(test.authenticated).toEqual([]);
  });
});

describe('Google sign-in start', () => {
  it('prepares the callback, then opens the start address with the challenge of the pending verifier', async () => {
    const test = setup();
    await startGoogle(test);
    const challenge = await sha256Base64Url(testCrypto, test.signIn.pendingVerifier!);
    expect(test.bridge.opened).toEqual([
      `https://api.example.test/v1/auth/google/start?redirect_uri=tarnvelle%3A%2F%2Foauth%2Fcallback&code_challenge=${challenge}&code_challenge_method=S256`,
    ]);
    expect(test.bridge.events.indexOf('invoke:prepare_auth_callback')).toBeLessThan(test.bridge.events.indexOf('openUrl'));
  });

  it('opens no browser and keeps the earlier verifier when the callback cannot be prepared', async () => {
    const test = setup();
    await requestCode(test);
    const verifier = test.signIn.pendingVerifier;
    const start = test.signIn.startGoogleSignIn();
    test.bridge.fail('prepare_auth_callback', 'Registry refused.');
    await expect(start).rejects.toBe('Registry refused.');
    expect(test.bridge.opened).toEqual([]);
    expect(test.signIn.pendingVerifier).toBe(verifier);
  });

  it('keeps the pending e-mail address', async () => {
    const test = setup();
    await requestCode(test);
    await startGoogle(test);
    expect(test.signIn.pendingEmail).toBe('ada@example.com');
  });
});

describe('callback address', () => {
  it('exchanges the code with the pending verifier, stores the session and reports it', async () => {
    const test = await registered();
    await startGoogle(test);
    const verifier = test.signIn.pendingVerifier;
    test.bridge.deliverDeepLinks(['https://elsewhere.test/', `${CALLBACK_URL}?code=abc%2B1&state=x`]);
    const exchange = test.bridge.answer('exchange_auth_code', SESSION);
    expect(exchange.args).toEqual({ code: 'abc+1', codeVerifier: verifier });
    await flush();
    test.bridge.answer('save_session', null);
    await flush();
    expect(test.authenticated).toEqual([SESSION]);
    expect(test.signIn.pendingVerifier).toBeNull();
  });

  it.each([
    ['form spaces and an encoded plus', '?error_description=Access+was%2Bdenied&error=access_denied', 'Access was denied'],
    ['error alone', '?error=access_denied', 'access_denied'],
    ['empty description with an error and no code', '?error_description=&error=access_denied', CALLBACK_WITHOUT_CODE],
    ['no code', '?state=1', CALLBACK_WITHOUT_CODE],
    ['an empty code', '?code=', CALLBACK_WITHOUT_CODE],
  ])('fails with %s, consuming the verifier', async (_case, query, expected) => {
    const test = await registered();
    await startGoogle(test);
    test.bridge.deliverDeepLinks([`${CALLBACK_URL}${query}`]);
    await flush();
    expect(test.errors).toEqual([expected]);
    expect(test.signIn.pendingVerifier).toBeNull();
    expect(test.bridge.callsOf('exchange_auth_code')).toHaveLength(0);
  });

  it('is ignored when no sign-in is pending', async () => {
    const test = await registered();
    test.bridge.deliverDeepLinks([`${CALLBACK_URL}?code=abc`]);
    await flush();
    expect(test.bridge.calls).toHaveLength(0);
    expect(test.errors).toEqual([]);
    expect(test.authenticated).toEqual([]);
  });

  it('is ignored when no address is a callback', async () => {
    const test = await registered();
    await startGoogle(test);
    test.bridge.deliverDeepLinks(['tarnvelle://other?code=abc']);
    await flush();
    expect(test.bridge.callsOf('exchange_auth_code')).toHaveLength(0);
    expect(test.signIn.pendingVerifier).not.toBeNull();
  });

  it('after a failed exchange, ignores a second callback with a valid code', async () => {
    const test = await registered();
    await startGoogle(test);
    test.bridge.deliverDeepLinks([`${CALLBACK_URL}?code=first`]);
    test.bridge.fail('exchange_auth_code', 'Code expired.');
    await flush();
    expect(test.errors).toEqual(['Code expired.']);
    test.bridge.deliverDeepLinks([`${CALLBACK_URL}?code=second`]);
    await flush();
    expect(test.bridge.callsOf('exchange_auth_code')).toHaveLength(1);
    expect(test.authenticated).toEqual([]);
  });

  it('completes a pending e-mail sign-in through the verification link', async () => {
    const test = await registered();
    await requestCode(test);
    const verifier = test.signIn.pendingVerifier;
    test.bridge.deliverDeepLinks([`${CALLBACK_URL}?code=link`]);
    expect(test.bridge.answer('exchange_auth_code', SESSION).args.codeVerifier).toBe(verifier);
    await flush();
    test.bridge.answer('save_session', null);
    await flush();
    expect(test.authenticated).toEqual([SESSION]);
    await expect(test.signIn.verifyEmailCode('ada@example.com', '1234')).rejects.toThrow(FOUR_DIGIT_CODE);
  });

  it('keeps a newer verifier made while its exchange was out', async () => {
    const test = await registered();
    await startGoogle(test);
    test.bridge.deliverDeepLinks([`${CALLBACK_URL}?code=old`]);
    await requestCode(test);
    const newer = test.signIn.pendingVerifier;
    test.bridge.fail('exchange_auth_code', 'Code expired.');
    await flush();
    expect(test.signIn.pendingVerifier).toBe(newer);
    expect(test.signIn.pendingEmail).toBe('ada@example.com');
  });

  it('reports a failed store of the session', async () => {
    const test = await registered();
    await startGoogle(test);
    test.bridge.deliverDeepLinks([`${CALLBACK_URL}?code=abc`]);
    test.bridge.answer('exchange_auth_code', SESSION);
    await flush();
    test.bridge.fail('save_session', 'Keyring is locked.');
    await flush();
    expect(test.errors).toEqual(['Keyring is locked.']);
    expect(test.authenticated).toEqual([]);
  });
});

describe('sign-out and stored session', () => {
  it('clears the stored session when the service cannot be reached', async () => {
    const test = setup();
    const signOut = test.signIn.signOut(SESSION);
    expect(test.bridge.fail('logout_remote', 'Network unreachable.').args).toEqual({ token: 't1' });
    await flush();
    test.bridge.answer('clear_session', null);
    await expect(signOut).resolves.toBeUndefined();
  });

  it('passes on a failure to clear the stored session', async () => {
    const test = setup();
    test.bridge.auto('logout_remote', () => null);
    const signOut = test.signIn.signOut(SESSION);
    await flush();
    test.bridge.fail('clear_session', 'Keyring is locked.');
    await expect(signOut).rejects.toBe('Keyring is locked.');
  });

  it.each([
    [SESSION, SESSION],
    [null, null],
    ['text', null],
  ])('loads %j as %j', async (stored, expected) => {
    const test = setup();
    test.bridge.auto('load_session', () => stored);
    await expect(test.signIn.loadSession()).resolves.toEqual(expected);
  });
});

describe('errorMessage', () => {
  it.each([
    ['a bridge text', 'HTTP 500', 'HTTP 500'],
    ['an Error', new Error('broken'), 'broken'],
    ['an object with a message', { message: 'from object' }, 'from object'],
    ['a number', 42, UNKNOWN_FAILURE],
    ['nothing', undefined, UNKNOWN_FAILURE],
  ])('gives the text of %s', (_case, failure, expected) => {
    expect(errorMessage(failure)).toBe(expected);
  });
});
