// The Web Crypto object for tests: the global one, or Node's where the global is missing.

import type { CryptoSource } from '../auth/pkce';

async function loadCrypto(): Promise<CryptoSource> {
  if (globalThis.crypto?.subtle) return globalThis.crypto;
  const moduleName = 'node:crypto';
  const nodeCrypto = (await import(/* @vite-ignore */ moduleName)) as { webcrypto: CryptoSource };
  return nodeCrypto.webcrypto;
}

export const testCrypto: CryptoSource = await loadCrypto();
