// The orders of one list by its sort columns, each worked out once: the keys are ranked and
// ordered on the first sort by a column, and every later sort by it, in either direction, only
// copies the items out in that order.

import { orderOfKeys, reversedRuns, sortKeys, type SortValue } from './sort';

interface ColumnOrder {
  readonly keys: Float64Array;
  readonly ascending: Uint32Array;
  descending: Uint32Array | null;
}

export class ListOrders<T> {
  private readonly columns = new Map<string, ColumnOrder>();

  /** The items must not change while the orders are kept; the collator ranks their texts. */
  constructor(
    readonly items: readonly T[],
    readonly collator: Intl.Collator,
  ) {}

  sorted(column: string, valueOf: (item: T) => SortValue, descending: boolean): T[] {
    let entry = this.columns.get(column);
    if (!entry) {
      const keys = sortKeys(this.items, valueOf, this.collator);
      entry = { keys, ascending: orderOfKeys(keys, false), descending: null };
      this.columns.set(column, entry);
    }
    let order = entry.ascending;
    if (descending) {
      entry.descending ??= reversedRuns(entry.ascending, entry.keys);
      order = entry.descending;
    }
    const { items } = this;
    const sorted = new Array<T>(order.length);
    for (let index = 0; index < order.length; index += 1) sorted[index] = items[order[index]!]!;
    return sorted;
  }
}
