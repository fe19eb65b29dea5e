// The login view's actions: e-mail code request and verification, and Google sign-in.
// Each redraws through render(), so a sign-in that completed meanwhile shows the workspace.

import { render } from '../app';
import type { App } from '../state';
import { errorMessage } from '../errors';

export async function sendEmailCode(app: App): Promise<void> {
  const { state } = app;
  state.emailBusy = true;
  state.error = '';
  render(app);
  try {
    await app.signIn.requestEmailCode(state.email);
    state.emailSent = true;
    state.emailBusy = false;
  } catch (failure) {
    state.emailBusy = false;
    state.error = errorMessage(failure);
  }
  render(app);
}

export async function resendEmailCode(app: App): Promise<void> {
  app.state.emailCode = '';
  await sendEmailCode(app);
}

export async function verifyEmailCode(app: App): Promise<void> {
  const { state } = app;
  state.emailBusy = true;
  state.error = '';
  render(app);
  try {
    await app.signIn.verifyEmailCode(state.email, state.emailCode);
    state.emailBusy = false;
  } catch (failure) {
    state.emailBusy = false;
    state.error = errorMessage(failure);
  }
  render(app);
}

export async function startGoogle(app: App): Promise<void> {
  const { state } = app;
  state.busy = true;
  state.loginBrowserOpened = false;
  state.error = '';
  render(app);
  try {
    await app.signIn.startGoogleSignIn();
    if (state.session || !state.busy) return;
    state.loginBrowserOpened = true;
  } catch (failure) {
    // A sign-in that completed meanwhile by e-mail owns the view now.
    if (state.session) return;
    state.busy = false;
    state.loginBrowserOpened = false;
    state.error = errorMessage(failure);
  }
  render(app);
}
