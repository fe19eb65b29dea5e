// The login view's intents: field changes go into the state, buttons start the sign-in flows.

import type { App } from '../state';
import type { LoginIntents } from '../../views/intents';
import { resendEmailCode, sendEmailCode, startGoogle, verifyEmailCode } from './login-actions';

export function loginIntents(app: App): LoginIntents {
  return {
    emailChanged: (value) => {
      app.state.email = value;
    },
    codeChanged: (digits) => {
      app.state.emailCode = digits;
    },
    sendCode: () => void sendEmailCode(app),
    verifyCode: () => void verifyEmailCode(app),
    resendCode: () => void resendEmailCode(app),
    startGoogle: () => void startGoogle(app),
  };
}
