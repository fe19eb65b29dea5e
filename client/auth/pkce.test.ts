import { describe, expect, it } from 'vitest';
import { testCrypto } from '../testing/test-crypto';
import { bytesToBase64Url, createPkcePair, randomBase64Url, sha256Base64Url } from './pkce';

describe('PKCE values', () => {
  it('derive the RFC 7636 example challenge from its verifier', async () => {
    await expect(sha256Base64Url(testCrypto, 'dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).resolves.toBe(
      'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
    );
  });

  it.each([
    [[0xfb, 0xff], '-_8'],
    [[0xfb, 0xef, 0xbe], '----'], [[0xff, 0xff, 0xff], '____'],
    [[0], 'AA'],
    [[], ''],
  ])('write %j as %s', (bytes, expected) => {
    expect(bytesToBase64Url(new Uint8Array(bytes))).toBe(expected);
  });

  it('make 43-character verifiers that differ and match their challenge', async () => {
    const first = await createPkcePair(testCrypto);
    const second = await createPkcePair(testCrypto);
    expect(first.verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(first.challenge).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(first.verifier).not.toBe(second.verifier);
    expect(first.challenge).toBe(await sha256Base64Url(testCrypto, first.verifier));
    expect(randomBase64Url(testCrypto, 32)).toHaveLength(43);
  });
});
