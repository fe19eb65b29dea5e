import { describe, expect, it } from 'vitest';
import { orderOfKeys, sortItems } from './sort';

const collator = new Intl.Collator('en-US', { sensitivity: 'base', numeric: true });

describe('orderOfKeys', () => {
  it.each([
    ['ascending with ties in source order', [3, 1, 3, -2, 1], false, [3, 1, 4, 0, 2]],
    ['descending with ties still in source order', [3, 1, 3, -2, 1], true, [0, 2, 1, 4, 3]],
    ['zero and negative zero are equal', [0, -0, -1], false, [2, 0, 1]],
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

describe('sortItems', () => {
  it.each([
    ['texts by collation, digit runs as numbers, case and accents ignored', ['b', 'A10', 'a2', 'É', 'e'], ['a2', 'A10', 'b', 'É', 'e']],
    ['a text against a number compares as numbers, unparsable as equal', ['x', 2, 1], ['x', 1, 2]],
  ])('%s', (_case, values, expected) => {
    expect(sortItems(values as (string | number)[], (value) => value, false, collator)).toEqual(expected);
  });
});
