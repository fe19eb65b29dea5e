// The login view: e-mail code and Google sign-in. Its texts are fixed English in every
// language. Field handlers enable or disable their button in place, so the field keeps focus.

import type { App } from '../app';
import { escapeHtml } from '../i18n/escape';
import {
  canSendCode,
  canStartGoogle,
  canVerifyCode,
  digitsOnly,
  resendEmailCode,
  sendEmailCode,
  startGoogle,
  verifyEmailCode,
} from './login-actions';

function disabled(flag: boolean): string {
  return flag ? ' disabled' : '';
}

function emailControls(state: App['state']): string {
  if (!state.emailSent) {
    return `<button id="login-send" class="login-primary" type="button"${disabled(!canSendCode(state))}>${
      state.emailBusy ? 'Sending…' : 'Continue with Email'
    }</button>`;
  }
  // No maxlength: the browser would cut a pasted "12a34" to "12a3" before the digits are kept.
  return `<div class="login-code-row">
        <input id="login-code" class="login-field" type="text" inputmode="numeric" autocomplete="one-time-code"
          placeholder="4-digit code" value="${escapeHtml(state.emailCode)}"${disabled(state.emailBusy)} />
        <button id="login-verify" class="login-primary" type="button"${disabled(!canVerifyCode(state))}>${
          state.emailBusy ? 'Verifying…' : 'Verify'
        }</button>
      </div>
      <button id="login-resend" class="login-link" type="button"${disabled(state.emailBusy)}>Send a new code</button>`;
}

function googleLabel(state: App['state']): string {
  if (!state.busy) return 'Continue with Google';
  return state.loginBrowserOpened ? 'Finish sign-in in browser' : 'Opening Google…';
}

export function loginMarkup(state: App['state']): string {
  const footnote = state.emailSent
    ? 'Enter the code above, or use the verification link in the email.'
    : 'We\u2019ll email you a code and a verification link. No password required.';
  const error = state.error ? `<p class="login-error" role="alert">${escapeHtml(state.error)}</p>` : '';
  return `<main class="login-screen">
  <section class="login-card" aria-labelledby="login-title">
    <div class="login-logo" aria-hidden="true">↗</div>
    <p class="login-eyebrow">PROFESSIONAL PORTFOLIO DESKTOP</p>
    <h1 id="login-title" class="login-title">Welcome to <span class="login-brand">Tarnvelle</span></h1>
    <p class="login-lead">Consolidate positions and cash balances across brokerages, markets and currencies.</p>
    <div class="login-email">
      <input id="login-email" class="login-field" type="email" autocomplete="email" placeholder="Email address"
        value="${escapeHtml(state.email)}"${disabled(state.emailBusy)} />
      ${emailControls(state)}
    </div>
    <div class="login-divider"><span>or</span></div>
    <button id="login-google" class="login-google" type="button"${disabled(!canStartGoogle(state))}><span class="login-google-mark" aria-hidden="true">G</span>${googleLabel(state)}</button>
    ${error}
    <p class="login-footnote">${footnote}</p>
  </section>
</main>`;
}

export function renderLogin(app: App, root: HTMLElement): void {
  const { state } = app;
  root.innerHTML = loginMarkup(state);
  const find = <T extends HTMLElement>(id: string) => root.querySelector<T>(`#${id}`);
  const emailField = find<HTMLInputElement>('login-email');
  const sendButton = find<HTMLButtonElement>('login-send');
  const codeField = find<HTMLInputElement>('login-code');
  const verifyButton = find<HTMLButtonElement>('login-verify');

  emailField?.addEventListener('input', () => {
    state.email = emailField.value;
    if (sendButton) sendButton.disabled = !canSendCode(state);
  });
  codeField?.addEventListener('input', () => {
    const digits = digitsOnly(codeField.value);
    if (digits !== codeField.value) codeField.value = digits;
    state.emailCode = digits;
    if (verifyButton) verifyButton.disabled = !canVerifyCode(state);
  });
  // The checks repeat the disabled states, so a click that slips through starts nothing twice.
  sendButton?.addEventListener('click', () => {
    if (canSendCode(state)) void sendEmailCode(app);
  });
  verifyButton?.addEventListener('click', () => {
    if (canVerifyCode(state)) void verifyEmailCode(app);
  });
  find('login-resend')?.addEventListener('click', () => {
    if (!state.emailBusy) void resendEmailCode(app);
  });
  find('login-google')?.addEventListener('click', () => {
    if (canStartGoogle(state)) void startGoogle(app);
  });
}
