// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { App } from '../state';
import { createDomViews } from '../dom-views';
import { render } from '../app';
import { flush } from '../testing/fake-bridge';
import { createTestApp, type TestApp } from '../testing/test-app';

let root: HTMLElement;
let test: TestApp;
let app: App;

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
  root = document.getElementById('app')!;
  test = createTestApp();
  app = { ...test.app, views: createDomViews(root) };
});

function element<T extends HTMLElement>(id: string): T {
  const found = root.querySelector<T>(`#${id}`);
  if (!found) throw new Error(`#${id} is not drawn`);
  return found;
}

function type(field: HTMLInputElement, value: string): void {
  field.value = value;
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

const text = (selector: string) => root.querySelector(selector)?.textContent?.trim();

describe('login view', () => {
  it('draws the card with its fixed English texts whatever the language', () => {
    app.state.language = 'ja-JP';
    render(app);
    expect(text('.login-logo')).toBe('↗');
    expect(text('.login-eyebrow')).toBe('PROFESSIONAL PORTFOLIO DESKTOP');
    expect(text('.login-title')).toBe('Welcome to Tarnvelle');
    expect(text('.login-brand')).toBe('Tarnvelle');
    expect(text('.login-lead')).toBe('Consolidate positions and cash balances across brokerages, markets and currencies.');
    expect(element<HTMLInputElement>('login-email').type).toBe('email');
    expect(element<HTMLInputElement>('login-email').placeholder).toBe('Email address');
    expect(text('#login-send')).toBe('Continue with Email');
    expect(text('.login-divider')).toBe('or');
    expect(text('#login-google')).toBe('GContinue with Google');
    expect(text('.login-footnote')).toBe('We\u2019ll email you a code and a verification link. No password required.');
    expect(root.querySelector('#login-code, #login-resend, .login-error, form')).toBeNull();
  });

  it.each(['', '   '])('disables the send button for the address %j', (email) => {
    app.state.email = email;
    render(app);
    expect(element<HTMLButtonElement>('login-send').disabled).toBe(true);
  });

  it('enables the send button in place as the address is typed, keeping the field and its focus', () => {
    render(app);
    const field = element<HTMLInputElement>('login-email');
    const button = element<HTMLButtonElement>('login-send');
    field.focus();
    type(field, 'ada@example.com');
    expect(app.state.email).toBe('ada@example.com');
    expect(button.disabled).toBe(false);
    expect(element('login-email')).toBe(field);
    expect(document.activeElement).toBe(field);
    type(field, '  ');
    expect(button.disabled).toBe(true);
  });

  it.each([
    ['12a34', '1234', false],
    ['12345', '1234', false],
    ['abc', '', true],
    ['1 2', '12', true],
    ['١٢٣٤', '', true],
  ])('keeps only the digits of %j in the code field', (typed, kept, disabled) => {
    Object.assign(app.state, { emailSent: true });
    render(app);
    const field = element<HTMLInputElement>('login-code');
    type(field, typed);
    expect(field.value).toBe(kept);
    expect(app.state.emailCode).toBe(kept);
    expect(element<HTMLButtonElement>('login-verify').disabled).toBe(disabled);
    expect(field.inputMode).toBe('numeric');
  });

  it('does nothing when Enter is pressed in a field', () => {
    Object.assign(app.state, { emailSent: true, email: 'ada@example.com', emailCode: '1234' });
    render(app);
    for (const id of ['login-email', 'login-code']) {
      element(id).dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    }
    expect(test.bridge.calls).toHaveLength(0);
    expect(root.querySelector('form')).toBeNull();
  });

  it('shows an error as plain text', () => {
    app.state.error = '<img src=x onerror="alert(1)"> & more';
    render(app);
    expect(text('.login-error')).toBe('<img src=x onerror="alert(1)"> & more');
    expect(root.querySelector('img')).toBeNull();
  });

  it('shows the address and the code again after a sign-out', () => {
    Object.assign(app.state, { emailSent: true, email: 'a"b@example.com', emailCode: '12' });
    render(app);
    expect(element<HTMLInputElement>('login-email').value).toBe('a"b@example.com');
    expect(element<HTMLInputElement>('login-code').value).toBe('12');
    expect(text('#login-resend')).toBe('Send a new code');
    expect(text('.login-footnote')).toBe('Enter the code above, or use the verification link in the email.');
  });
});

describe('login actions', () => {
  it('sends a code, shows progress, then the code row', async () => {
    render(app);
    type(element('login-email'), ' Ada@Example.com ');
    element('login-send').click();
    expect(text('#login-send')).toBe('Sending…');
    expect(element<HTMLButtonElement>('login-send').disabled).toBe(true);
    expect(element<HTMLInputElement>('login-email').disabled).toBe(true);
    expect(element<HTMLButtonElement>('login-google').disabled).toBe(true);
    await vi.waitFor(() => test.bridge.next('request_email_code'));
    const request = test.bridge.answer('request_email_code', { sent: true, expires_in: 600 });
    expect(request.args.email).toBe('ada@example.com');
    await vi.waitFor(() => expect(root.querySelector('#login-code')).not.toBeNull());
    expect(app.state).toMatchObject({ emailSent: true, emailBusy: false });
    expect(element<HTMLButtonElement>('login-verify').disabled).toBe(true);
  });

  it('shows a failed verification and keeps the fields', async () => {
    Object.assign(app.state, { emailSent: true, email: 'ada@example.com', emailCode: '1234' });
    render(app);
    element('login-verify').click();
    expect(text('#login-verify')).toBe('Verifying…');
    await vi.waitFor(() => expect(text('.login-error')).toBe('Enter the four-digit code sent to this email address.'));
    expect(element<HTMLInputElement>('login-code').value).toBe('1234');
    expect(element<HTMLButtonElement>('login-verify').disabled).toBe(false);
  });

  it('clears the code before sending a new one', async () => {
    Object.assign(app.state, { emailSent: true, email: 'ada@example.com', emailCode: '1234' });
    render(app);
    element('login-resend').click();
    expect(app.state.emailCode).toBe('');
    expect(element<HTMLInputElement>('login-code').value).toBe('');
  });

  it('opens the browser for Google and then waits for it', async () => {
    test.bridge.auto('prepare_auth_callback', () => null);
    render(app);
    element('login-google').click();
    expect(text('#login-google')).toBe('GOpening Google…');
    expect(element<HTMLButtonElement>('login-google').disabled).toBe(true);
    await vi.waitFor(() => expect(text('#login-google')).toBe('GFinish sign-in in browser'));
    expect(test.bridge.opened).toHaveLength(1);
    expect(element<HTMLButtonElement>('login-google').disabled).toBe(true);
    expect(element<HTMLInputElement>('login-email').disabled).toBe(false);
  });

  it('returns the Google button when the browser cannot be opened', async () => {
    test.bridge.auto('prepare_auth_callback', () => null);
    test.bridge.openFailure = 'No browser is configured.';
    render(app);
    element('login-google').click();
    await vi.waitFor(() => expect(text('.login-error')).toBe('No browser is configured.'));
    expect(text('#login-google')).toBe('GContinue with Google');
    expect(app.state).toMatchObject({ busy: false, loginBrowserOpened: false });
  });
});

describe('workspace after sign-in', () => {
  it('shows the account, the loading card and signs out to the login view', async () => {
    test.bridge.auto('logout_remote', () => null);
    test.bridge.auto('clear_session', () => null);
    Object.assign(app.state, {
      session: { access_token: 't', name: '<Ada>', email: 'ada@example.com', picture: '' },
      error: 'Broken & more',
    });
    render(app);
    expect(text('.workspace-account-name')).toBe('<Ada>');
    expect(text('.workspace-loading')).toBe('Loading portfolio…');
    expect(text('.workspace-error-text')).toBe('Broken & more');
    expect(document.documentElement.lang).toBe('en-US');
    element('workspace-error-dismiss').click();
    expect(root.querySelector('.workspace-error')).toBeNull();
    element('workspace-sign-out').click();
    expect(root.querySelector('#login-email')).not.toBeNull();
    await flush();
    expect(test.bridge.callsOf('clear_session')).toHaveLength(1);
  });
});
