import { describe, expect, it } from 'vitest';
import { isDuplicateBalance, isDuplicateHolding } from './record-rules';

describe('duplicate rules', () => {
  const holdings = [{ id: 'a', market: 'US', code: 'AAPL', broker: 'Alpha', sector: '' }];
  it.each([
    ['same pair apart from case and blanks', { id: 'b', market: ' us', code: 'aapl ', broker: ' ALPHA ' }, true],
    ['the holding itself', { id: 'a', market: 'US', code: 'AAPL', broker: 'Alpha' }, false],
    ['another broker', { id: 'b', market: 'US', code: 'AAPL', broker: 'Beta' }, false],
    ['another market', { id: 'b', market: 'HK', code: 'AAPL', broker: 'Alpha' }, false],
  ])('holding: %s', (_name, candidate, duplicate) => {
    expect(isDuplicateHolding(holdings, candidate)).toBe(duplicate);
  });

  const balances = [{ id: 'a', broker: 'Alpha', currency: 'USD' }];
  it.each([
    ['same broker and currency by key', { id: 'b', broker: 'alpha ', currency: 'usd' }, true],
    ['the balance itself', { id: 'a', broker: 'Alpha', currency: 'USD' }, false],
    ['another currency', { id: 'b', broker: 'Alpha', currency: 'HKD' }, false],
  ])('balance: %s', (_name, candidate, duplicate) => {
    expect(isDuplicateBalance(balances, candidate)).toBe(duplicate);
  });
});
