import { describe, expect, it } from 'vitest';
import { orderOfKeys, sortItems } from './sort';

const collator = new Intl.Collator('en-US', { sensitivity: 'base', numeric: true });

describe('orderOfKeys', () => {
  it.each([
    ['ascending with ties in source order', [3, 1, 3, -2, 1], false, [3, 1, 4, 0, 2]],
    ['descending with ties still in source order', [3, 1, 3, -2, 1], true, [0, 2, 1, 4, 3]],
    ['zero and negative zero are equal', [0, -0, -1], false, [2, 0, 1]],
    ['infinities, huge, tiny and negative fractions', [Infinity, -1e-300, 1e300, -Infinity, 5e-324, -2.5, 0], false, [3, 5, 1, 6, 4, 2, 0]],
    ['the same descending', [Infinity, -1e-300, 1e300, -Infinity, 5e-324, -2.5, 0], true, [0, 2, 4, 6, 1, 5, 3]],
    ['keys that differ only in their lowest bits', [1 + 2 ** -52, 1, 1 + 2 ** -51, 1], false, [1, 3, 0, 2]],
    ['no keys', [], false, []],
  ])('%s', (_case, keys, descending, expected) => {
    expect([...orderOfKeys(Float64Array.from(keys), descending)]).toEqual(expected);
  });

  it('agrees with a stable comparison sort on many random lists', () => {
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    for (let round = 0; round < 50; round += 1) {
      const keys = Array.from({ length: 1 + Math.floor(random() * 300) }, () => Math.round((random() - 0.5) * 40) / 4);
      for (const descending of [false, true]) {
        const expected = keys
          .map((key, index) => ({ key, index }))
          .sort((a, b) => (descending ? b.key - a.key : a.key - b.key) || a.index - b.index)
          .map((entry) => entry.index);
        expect([...orderOfKeys(Float64Array.from(keys), descending)]).toEqual(expected);
      }
    }
  });
});

describe('orderOfKeys on wide-ranging keys', () => {
  it('agrees with a stable comparison sort', () => {
    let seed = 11;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const pool = [0, -0, 1, -1, 0.1, -0.1, 1e-310, -1e-310, 123456789.123, -98765.4321, 2 ** 53, -(2 ** 53), Infinity, -Infinity];
    for (let round = 0; round < 20; round += 1) {
      const keys = Array.from({ length: 1 + Math.floor(random() * 500) }, () =>
        random() < 0.5 ? pool[Math.floor(random() * pool.length)]! : (random() - 0.5) * 10 ** Math.floor(random() * 30 - 15),
      );
      for (const descending of [false, true]) {
        const expected = keys
          .map((key, index) => ({ key, index }))
          .sort((a, b) => (descending ? b.key - a.key : a.key - b.key) || a.index - b.index || 0)
          .map((entry) => entry.index);
        expect([...orderOfKeys(Float64Array.from(keys), descending)]).toEqual(expected);
      }
    }
  });
});

describe('sortItems', () => {
  it.each([
    ['texts by collation, digit runs as numbers, case and accents ignored', ['b', 'A10', 'a2', 'É', 'e'], ['a2', 'A10', 'b', 'É', 'e']],
    ['a text against a number compares as numbers, unparsable as equal', ['x', 2, 1], ['x', 1, 2]],
  ])('%s', (_case, values, expected) => {
    expect(sortItems(values as (string | number)[], (value) => value, false, collator)).toEqual(expected);
  });
});
