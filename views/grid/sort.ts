// Sorting grid rows: texts by the locale's collation (base strength, digit runs as numbers),
// everything else as numbers; descending negates; ties keep source order in both directions.

export type SortValue = string | number;

export interface SortOrder {
  descending: boolean;
}

/** A comparison of two sort values; an absent value counts as 0. */
export function compareValues(a: SortValue, b: SortValue, collator: Intl.Collator): number {
  if (typeof a === 'string' && typeof b === 'string') return collator.compare(a, b);
  const difference = Number(a) - Number(b);
  return Number.isNaN(difference) ? 0 : difference;
}

/**
 * The items in sorted order (a new list; the input keeps its order). Values are taken once per
 * item; texts are ranked once per distinct text, so a long list compares numbers only.
 */
export function sortItems<T>(
  items: readonly T[],
  valueOf: (item: T) => SortValue,
  descending: boolean,
  collator: Intl.Collator,
): T[] {
  const count = items.length;
  const order = orderOfKeys(sortKeys(items, valueOf, collator), descending);
  const sorted = new Array<T>(count);
  for (let index = 0; index < count; index += 1) sorted[index] = items[order[index]!]!;
  return sorted;
}

/**
 * One number per item that orders as its value does: the rank of its text when every value is
 * a text, else the value as a number (an unparsable one as 0).
 */
export function sortKeys<T>(items: readonly T[], valueOf: (item: T) => SortValue, collator: Intl.Collator): Float64Array {
  const count = items.length;
  const values = items.map(valueOf);
  const keys = new Float64Array(count);
  if (values.every((value) => typeof value === 'string')) keys.set(textRanks(values as string[], collator));
  else {
    for (let index = 0; index < count; index += 1) {
      const number = Number(values[index]);
      keys[index] = Number.isNaN(number) ? 0 : number;
    }
  }
  return keys;
}

/** Each text's rank among the distinct texts; texts the collator calls equal share a rank. */
function textRanks(texts: readonly string[], collator: Intl.Collator): number[] {
  const distinct = [...new Set(texts)].sort(collator.compare);
  const rank = new Map<string, number>();
  let current = 0;
  distinct.forEach((text, index) => {
    if (index > 0 && collator.compare(distinct[index - 1]!, text) !== 0) current += 1;
    rank.set(text, current);
  });
  return texts.map((text) => rank.get(text)!);
}

/**
 * Positions in sorted order. Each key becomes its rank among the distinct keys (reversed when
 * descending), and rank and position are packed into one number, so the typed array's own sort
 * orders them: equal keys keep their source order in both directions.
 */
export function orderOfKeys(keys: Float64Array, descending: boolean): Uint32Array {
  const count = keys.length;
  // The distinct keys in order (the typed array sorts natively; -0 and 0 count as one).
  const sorted = Float64Array.from(keys).sort();
  let distinctCount = 0;
  for (let index = 0; index < count; index += 1) {
    if (index === 0 || sorted[index] !== sorted[index - 1]) sorted[distinctCount++] = sorted[index]!;
  }
  const distinct = sorted.subarray(0, distinctCount);
  const top = distinctCount - 1;
  const slots = 2 ** Math.ceil(Math.log2(count + 1));
  const packed = new Float64Array(count);
  for (let index = 0; index < count; index += 1) {
    const key = keys[index]!;
    let low = 0;
    let high = top;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (distinct[middle]! < key) low = middle + 1;
      else high = middle;
    }
    packed[index] = (descending ? top - low : low) * slots + index;
  }
  packed.sort();
  const order = new Uint32Array(count);
  for (let index = 0; index < count; index += 1) order[index] = packed[index]! % slots;
  return order;
}
