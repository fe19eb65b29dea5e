// The sign-in protocol on the page side: the pending PKCE verifier of the sign-in in progress
// (e-mail code or Google in the browser), the callback address handling and sign-out.

import type { Bridge } from '../bridge';
import { errorMessage } from '../errors';
import type { AuthSession } from '../records';
import { createPkcePair, type CryptoSource } from './pkce';

export const CALLBACK_URL = 'tarnvelle://oauth/callback';

export const INVALID_EMAIL = 'Enter a valid email address.';
export const CODE_NOT_SENT = 'The server did not send a verification code.';
export const FOUR_DIGIT_CODE = 'Enter the four-digit code sent to this email address.';
export const CALLBACK_WITHOUT_CODE = '登录响应中没有有效的授权码。';

export type AuthenticatedCallback = (session: AuthSession) => void | Promise<void>;
export type AuthErrorCallback = (message: string) => void;

export function normalizeEmail(email: string): string {
  return email.trim().toLowerCase();
}

export function googleStartAddress(apiBaseUrl: string, challenge: string): string {
  const query = new URLSearchParams([
    ['redirect_uri', CALLBACK_URL],
    ['code_challenge', challenge],
    ['code_challenge_method', 'S256'],
  ]);
  return `${apiBaseUrl.replace(/\/+$/, '')}/v1/auth/google/start?${query.toString()}`;
}

// JSON false-likes as the service may send them: absent, false, null, 0, "".
function isFalseLike(value: unknown): boolean {
  return value === undefined || value === null || value === false || value === 0 || value === '';
}

function isSession(value: unknown): value is AuthSession {
  return typeof value === 'object' && value !== null && typeof (value as AuthSession).access_token === 'string';
}

export class SignIn {
  pendingVerifier: string | null = null;
  pendingEmail: string | null = null;
  private authCallback: AuthenticatedCallback | null = null;
  private authErrorCallback: AuthErrorCallback | null = null;

  constructor(
    private readonly bridge: Bridge,
    private readonly crypto: CryptoSource,
    private readonly apiBaseUrl: string,
  ) {}

  async initializeDeepLinks(onAuthenticated: AuthenticatedCallback, onError: AuthErrorCallback): Promise<void> {
    this.authCallback = onAuthenticated;
    this.authErrorCallback = onError;
    await this.bridge.listenDeepLinks((urls) => void this.handleCallback(urls));
  }

  async requestEmailCode(email: string): Promise<void> {
    const address = normalizeEmail(email);
    if (address === '') throw new Error(INVALID_EMAIL);
    const pkce = await createPkcePair(this.crypto);
    const reply = await this.bridge.invoke('request_email_code', {
      email: address,
      codeChallenge: pkce.challenge,
    });
    if (typeof reply !== 'object' || reply === null) throw new Error(CODE_NOT_SENT);
    const { sent, expires_in } = reply as { sent?: unknown; expires_in?: unknown };
    if (isFalseLike(sent) || isFalseLike(expires_in)) throw new Error(CODE_NOT_SENT);
    this.pendingVerifier = pkce.verifier;
    this.pendingEmail = address;
  }

  async verifyEmailCode(email: string, code: string): Promise<void> {
    const address = normalizeEmail(email);
    const digits = code.replace(/[^0-9]/g, '');
    const verifier = this.pendingVerifier;
    if (digits.length !== 4 || address !== this.pendingEmail || verifier === null) {
      throw new Error(FOUR_DIGIT_CODE);
    }
    // A failed verification keeps the pending state so the user can correct the code.
    const session = await this.bridge.invoke('verify_email_code', {
      email: address,
      code: digits,
      codeVerifier: verifier,
    });
    this.consumeVerifier(verifier);
    await this.bridge.invoke('save_session', { session });
    this.notifyAuthenticated(session);
  }

  async startGoogleSignIn(): Promise<void> {
    await this.bridge.invoke('prepare_auth_callback');
    const pkce = await createPkcePair(this.crypto);
    this.pendingVerifier = pkce.verifier;
    await this.bridge.openUrl(googleStartAddress(this.apiBaseUrl, pkce.challenge));
  }

  /** One deep-link event: completes the pending sign-in from the first callback address. */
  async handleCallback(urls: readonly string[]): Promise<void> {
    const address = urls.find((url) => url.startsWith(CALLBACK_URL));
    const verifier = this.pendingVerifier;
    if (address === undefined || verifier === null) return;
    try {
      const query = new URL(address).searchParams;
      const providerError = query.has('error_description') ? query.get('error_description') : query.get('error');
      if (providerError) throw new Error(providerError.replace(/\+/g, ' '));
      const code = query.get('code');
      if (!code) throw new Error(CALLBACK_WITHOUT_CODE);
      const session = await this.bridge.invoke('exchange_auth_code', { code, codeVerifier: verifier });
      this.consumeVerifier(verifier);
      await this.bridge.invoke('save_session', { session });
      this.notifyAuthenticated(session);
    } catch (failure) {
      this.consumeVerifier(verifier);
      this.authErrorCallback?.(errorMessage(failure));
    }
  }

  async loadSession(): Promise<AuthSession | null> {
    const stored = await this.bridge.invoke('load_session');
    return isSession(stored) ? stored : null;
  }

  async signOut(session: AuthSession): Promise<void> {
    try {
      await this.bridge.invoke('logout_remote', { token: session.access_token });
    } catch {
      // The local sign-out goes on when the service cannot be reached.
    }
    await this.bridge.invoke('clear_session');
  }

  // A sign-in that used `verifier` has ended. A newer code request or Google start made while
  // it waited owns the pending state now and keeps it.
  private consumeVerifier(verifier: string): void {
    if (this.pendingVerifier !== verifier) return;
    this.pendingVerifier = null;
    this.pendingEmail = null;
  }

  private notifyAuthenticated(session: AuthSession): void {
    const started = this.authCallback?.(session);
    // The callback runs on; its own flow reports its failures.
    if (started instanceof Promise) started.catch(() => undefined);
  }
}
