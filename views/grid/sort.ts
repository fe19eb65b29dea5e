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
  const keys = new Float64Array(count);
  // A column of numbers fills the keys at once, with no list of values in between.
  if (count > 0 && typeof valueOf(items[0]!) === 'number') {
    for (let index = 0; index < count; index += 1) {
      const number = Number(valueOf(items[index]!));
      keys[index] = Number.isNaN(number) ? 0 : number;
    }
    return keys;
  }
  const values = items.map(valueOf);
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

/** Positions in sorted order; equal keys keep their source order in both directions. */
export function orderOfKeys(keys: Float64Array, descending: boolean): Uint32Array {
  const ascending = radixOrder(keys);
  return descending ? reversedRuns(ascending, keys) : ascending;
}

/**
 * Positions in descending order from the ascending ones: runs of equal keys in reverse order,
 * each run keeping its source order (as a stable sort would).
 */
export function reversedRuns(ascending: Uint32Array, keys: Float64Array): Uint32Array {
  const count = ascending.length;
  const order = new Uint32Array(count);
  let written = 0;
  let end = count;
  while (end > 0) {
    const key = keys[ascending[end - 1]!]!;
    let start = end - 1;
    while (start > 0 && keys[ascending[start - 1]!] === key) start -= 1;
    order.set(ascending.subarray(start, end), written);
    written += end - start;
    end = start;
  }
  return order;
}

const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
const DIGIT_BITS = 16;
const DIGITS = 1 << DIGIT_BITS;

/**
 * Positions in ascending key order, equal keys in source order: a radix sort on the keys' bits,
 * 16 at a time from the lowest. Each pass keeps the order of the one before among equal digits,
 * so the whole is stable; a pass whose digit is the same for every key is skipped.
 */
function radixOrder(keys: Float64Array): Uint32Array {
  const count = keys.length;
  // Each key's bits made to order as an unsigned number: a negative key has every bit
  // flipped, any other its sign bit set; -0 counts as 0.
  const high = new Uint32Array(count);
  const low = new Uint32Array(count);
  const slot = new Float64Array(1);
  const words = new Uint32Array(slot.buffer);
  const [lowWord, highWord] = LITTLE_ENDIAN ? [0, 1] : [1, 0];
  for (let index = 0; index < count; index += 1) {
    const key = keys[index]!;
    slot[0] = key === 0 ? 0 : key;
    const upper = words[highWord]!;
    if (upper & 0x80000000) {
      high[index] = ~upper >>> 0;
      low[index] = ~words[lowWord]! >>> 0;
    } else {
      high[index] = (upper | 0x80000000) >>> 0;
      low[index] = words[lowWord]!;
    }
  }
  let order = new Uint32Array(count);
  for (let index = 0; index < count; index += 1) order[index] = index;
  let next = new Uint32Array(count);
  const counts = new Uint32Array(DIGITS);
  for (const [source, shift] of [[low, 0], [low, DIGIT_BITS], [high, 0], [high, DIGIT_BITS]] as const) {
    counts.fill(0);
    for (let index = 0; index < count; index += 1) counts[(source[index]! >>> shift) & (DIGITS - 1)]! += 1;
    if (count === 0 || counts[(source[0]! >>> shift) & (DIGITS - 1)] === count) continue;
    let total = 0;
    for (let digit = 0; digit < DIGITS; digit += 1) {
      const here = counts[digit]!;
      counts[digit] = total;
      total += here;
    }
    for (let index = 0; index < count; index += 1) {
      const position = order[index]!;
      const digit = (source[position]! >>> shift) & (DIGITS - 1);
      next[counts[digit]!] = position;
      counts[digit]! += 1;
    }
    [order, next] = [next, order];
  }
  return order;
}
