import { describe, expect, it } from 'vitest';
import { ListOrders } from './list-orders';
import { orderOfKeys, reversedRuns, sortItems } from './sort';

const collator = new Intl.Collator('en-US', { sensitivity: 'base', numeric: true });

describe('reversedRuns', () => {
  it.each([
    ['distinct keys reverse', [1, 3, 2], [1, 2, 0]],
    ['equal keys keep their source order', [2, 1, 2, 1, 2], [0, 2, 4, 1, 3]],
    ['zero and negative zero are one run', [0, -1, -0], [0, 2, 1]],
    ['one item', [5], [0]],
    ['no items', [], []],
  ])('%s', (_case, keys, expected) => {
    const typed = Float64Array.from(keys);
    const descending = reversedRuns(orderOfKeys(typed, false), typed);
    expect([...descending]).toEqual(expected);
    expect(descending).toEqual(orderOfKeys(typed, true));
  });
});

describe('ListOrders', () => {
  const items = ['b', 'A10', 'a2', 'É', 'e', 'B', 'a2'];

  it('gives what a fresh sort gives, by every column and direction, again and again', () => {
    const orders = new ListOrders(items, collator);
    const byLength = (text: string) => text.length;
    const asText = (text: string) => text;
    for (const round of [1, 2]) {
      for (const descending of [false, true, false]) {
        expect(orders.sorted('text', asText, descending), `text, round ${round}`).toEqual(sortItems(items, asText, descending, collator));
        expect(orders.sorted('length', byLength, descending), `length, round ${round}`).toEqual(sortItems(items, byLength, descending, collator));
      }
    }
  });

  it('hands out new lists: a caller changing one leaves the next sort as it was', () => {
    const orders = new ListOrders(items, collator);
    const first = orders.sorted('text', (text) => text, false);
    first.reverse();
    expect(orders.sorted('text', (text) => text, false)).toEqual(sortItems(items, (text) => text, false, collator));
  });
});
