// The login view: e-mail code and Google sign-in. Its texts are fixed English in every
// language. Field handlers enable or disable their button in place, so the field keeps focus.

import type { AppState } from '../../client/state';
import { h } from '../dom';
import type { LoginIntents } from '../intents';
import './login.css';

export type LoginState = Pick<AppState, 'email' | 'emailCode' | 'emailSent' | 'emailBusy' | 'busy' | 'loginBrowserOpened' | 'error'>;

export function digitsOnly(value: string, limit = 4): string {
  return value.replace(/[^0-9]/g, '').slice(0, limit);
}

export function canSendCode(state: LoginState): boolean {
  return !state.emailBusy && state.email.trim() !== '';
}

export function canVerifyCode(state: LoginState): boolean {
  return !state.emailBusy && state.emailCode.length === 4;
}

export function canStartGoogle(state: LoginState): boolean {
  return !state.busy && !state.emailBusy;
}

function emailControls(state: LoginState): HTMLElement[] {
  if (!state.emailSent) {
    return [
      h(
        'button',
        { id: 'login-send', class: 'login-primary', type: 'button', disabled: !canSendCode(state) },
        state.emailBusy ? 'Sending…' : 'Continue with Email',
      ),
    ];
  }
  // No maxlength: the browser would cut a pasted "12a34" to "12a3" before the digits are kept.
  const code = h('input', {
    id: 'login-code',
    class: 'login-field',
    type: 'text',
    inputmode: 'numeric',
    autocomplete: 'one-time-code',
    placeholder: '4-digit code',
    disabled: state.emailBusy,
  });
  code.value = state.emailCode;
  return [
    h(
      'div',
      { class: 'login-code-row' },
      code,
      h('button', { id: 'login-verify', class: 'login-primary', type: 'button', disabled: !canVerifyCode(state) }, state.emailBusy ? 'Verifying…' : 'Verify'),
    ),
    h('button', { id: 'login-resend', class: 'login-link', type: 'button', disabled: state.emailBusy }, 'Send a new code'),
  ];
}

function googleLabel(state: LoginState): string {
  if (!state.busy) return 'Continue with Google';
  return state.loginBrowserOpened ? 'Finish sign-in in browser' : 'Opening Google…';
}

export function loginCard(state: LoginState): HTMLElement {
  const footnote = state.emailSent
    ? 'Enter the code above, or use the verification link in the email.'
    : 'We\u2019ll email you a code and a verification link. No password required.';
  const email = h('input', {
    id: 'login-email',
    class: 'login-field',
    type: 'email',
    autocomplete: 'email',
    placeholder: 'Email address',
    disabled: state.emailBusy,
  });
  email.value = state.email;
  return h(
    'main',
    { class: 'login-screen' },
    h(
      'section',
      { class: 'login-card', 'aria-labelledby': 'login-title' },
      h('div', { class: 'login-logo', 'aria-hidden': 'true' }, '↗'),
      h('p', { class: 'login-eyebrow' }, 'PROFESSIONAL PORTFOLIO DESKTOP'),
      h('h1', { id: 'login-title', class: 'login-title' }, 'Welcome to ', h('span', { class: 'login-brand' }, 'Tarnvelle')),
      h('p', { class: 'login-lead' }, 'Consolidate positions and cash balances across brokerages, markets and currencies.'),
      h('div', { class: 'login-email' }, email, ...emailControls(state)),
      h('div', { class: 'login-divider' }, h('span', {}, 'or')),
      h(
        'button',
        { id: 'login-google', class: 'login-google', type: 'button', disabled: !canStartGoogle(state) },
        h('span', { class: 'login-google-mark', 'aria-hidden': 'true' }, 'G'),
        googleLabel(state),
      ),
      state.error ? h('p', { class: 'login-error', role: 'alert' }, state.error) : null,
      h('p', { class: 'login-footnote' }, footnote),
    ),
  );
}

/**
 * Draws the login view into `root`. The fields write through the intents as they change and
 * enable their button in place; the buttons check the same conditions again before acting.
 */
export function renderLogin(root: HTMLElement, state: LoginState, on: LoginIntents): void {
  root.replaceChildren(loginCard(state));
  const find = <T extends HTMLElement>(id: string) => root.querySelector<T>(`#${id}`);
  const emailField = find<HTMLInputElement>('login-email');
  const sendButton = find<HTMLButtonElement>('login-send');
  const codeField = find<HTMLInputElement>('login-code');
  const verifyButton = find<HTMLButtonElement>('login-verify');

  emailField?.addEventListener('input', () => {
    on.emailChanged(emailField.value);
    if (sendButton) sendButton.disabled = !canSendCode(state);
  });
  codeField?.addEventListener('input', () => {
    const digits = digitsOnly(codeField.value);
    if (digits !== codeField.value) codeField.value = digits;
    on.codeChanged(digits);
    if (verifyButton) verifyButton.disabled = !canVerifyCode(state);
  });
  sendButton?.addEventListener('click', () => {
    if (canSendCode(state)) on.sendCode();
  });
  verifyButton?.addEventListener('click', () => {
    if (canVerifyCode(state)) on.verifyCode();
  });
  find('login-resend')?.addEventListener('click', () => {
    if (!state.emailBusy) on.resendCode();
  });
  find('login-google')?.addEventListener('click', () => {
    if (canStartGoogle(state)) on.startGoogle();
  });
}
