// PKCE values (S256): a verifier of 32 random bytes and the SHA-256 digest of it, both in
// Base64url without padding.

export type CryptoSource = Pick<Crypto, 'getRandomValues' | 'subtle'>;

export function bytesToBase64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=/g, '');
}

export function randomBase64Url(crypto: CryptoSource, byteCount: number): string {
  return bytesToBase64Url(crypto.getRandomValues(new Uint8Array(byteCount)));
}

export async function sha256Base64Url(crypto: CryptoSource, text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return bytesToBase64Url(new Uint8Array(digest));
}

export interface PkcePair {
  verifier: string;
  challenge: string;
}

export async function createPkcePair(crypto: CryptoSource): Promise<PkcePair> {
  const verifier = randomBase64Url(crypto, 32);
  return { verifier, challenge: await sha256Base64Url(crypto, verifier) };
}
