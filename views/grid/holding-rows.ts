// The holdings grid's rows as plain data: display rows from the local summary (or the stored
// holdings), the cost return, the combined view across brokerages, and the sort values.

import type { Holding, LocalSummary, Portfolio } from '../../client/records';
import type { GridSort } from '../../client/state';
import { ListOrders } from './list-orders';
import type { SortValue } from './sort';

export const HOLDING_SORT_KEYS = [
  'broker',
  'market',
  'sector',
  'sub_sector',
  'code',
  'quantity',
  'return_percent',
  'day_change_percent',
  'hold_percent',
  'market_value_usd',
  'net_usd',
  'bought_cost_usd',
] as const;
export type HoldingSortKey = (typeof HOLDING_SORT_KEYS)[number];

export type DisplayRow = Holding & { return_percent?: number | null };

export interface HolderRow {
  /** The position as the summary (or the stored list) gives it; never copied or changed. */
  readonly row: Holding;
  /** The day change shown: the stored holding's of the same id when it has one. */
  readonly dayChange: number | null | undefined;
  /** The cost return shown in its column. */
  readonly costReturn: number | undefined;
  /** The value the cost-return column sorts by (a combined row's return on its cost). */
  readonly returnSort: number | null | undefined;
  /** The id of the stored holding the row shows; null in the combined view (read-only rows). */
  readonly id: string | null;
}

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** (price − average) / average × 100; absent without a positive average or a finite price. */
export function costReturnPercent(row: Pick<Holding, 'average_price' | 'current_price'>): number | undefined {
  const average = row.average_price;
  const price = row.current_price;
  if (!finite(average) || average <= 0 || !finite(price)) return undefined;
  return ((price - average) / average) * 100;
}

/**
 * Rows of the separate view: the local summary's positions (one per stored holding, in order),
 * or the stored holdings without one; each with the stored day change of its id, its cost
 * return and its own id (null without one: such a row offers no edit or delete). The
 * positions are not copied.
 */
export function separateRows(portfolio: Portfolio, summary: LocalSummary | null): HolderRow[] {
  const stored = portfolio.holdings;
  const dayChanges = new Map<string, number>();
  for (const holding of stored) {
    if (typeof holding.id === 'string' && holding.id !== '' && finite(holding.day_change_percent) && !dayChanges.has(holding.id)) {
      dayChanges.set(holding.id, holding.day_change_percent);
    }
  }
  const source: readonly Holding[] = summary ? summary.positions : stored;
  return source.map((position) => {
    // Only the row's own id: the record at the same position may be another one after a delete.
    const id = typeof position.id === 'string' && position.id !== '' ? position.id : null;
    const storedChange = id === null ? undefined : dayChanges.get(id);
    const costReturn = costReturnPercent(position);
    return {
      row: position,
      dayChange: storedChange ?? position.day_change_percent,
      costReturn,
      returnSort: costReturn,
      id,
    };
  });
}

/** The separate view's rows as records of their own, as the combined view takes them. */
export function displayRows(portfolio: Portfolio, summary: LocalSummary | null): { rows: DisplayRow[]; ids: (string | null)[] } {
  const pairs = separateRows(portfolio, summary);
  return {
    rows: pairs.map((pair) => {
      const row: DisplayRow = { ...pair.row, return_percent: pair.costReturn };
      if (pair.dayChange === undefined) delete row.day_change_percent;
      else row.day_change_percent = pair.dayChange;
      return row;
    }),
    ids: pairs.map((pair) => pair.id),
  };
}

function numberOr(value: unknown, fallback = 0): number {
  return finite(value) ? value : fallback;
}

function groupKey(row: Holding): string {
  const upper = (value: unknown) => String(value ?? '').trim().toLocaleUpperCase('en-US');
  return JSON.stringify([upper(row.market), upper(row.code), row.currency ?? null]);
}

/** One row per security across brokerages, groups in order of their first row. */
export function combineHoldings(rows: readonly DisplayRow[]): DisplayRow[] {
  const groups = new Map<string, DisplayRow[]>();
  for (const row of rows) {
    const key = groupKey(row);
    const group = groups.get(key);
    if (group) group.push(row);
    else groups.set(key, [row]);
  }
  return [...groups.values()].map((group) => {
    const first = group[0]!;
    let quantity = 0;
    let nativeCost = 0;
    let bought = 0;
    let market = 0;
    let weight = 0;
    let weightedChange = 0;
    let absQuantity = 0;
    let weightedPrice = 0;
    let hold = 0;
    for (const row of group) {
      const q = numberOr(row.quantity);
      const fx = numberOr(row.fx_to_usd, 1);
      quantity += q;
      nativeCost += numberOr(row.average_price) * q;
      bought += finite(row.bought_cost_usd) ? row.bought_cost_usd : numberOr(row.average_price) * q * fx;
      market += finite(row.market_value_usd) ? row.market_value_usd : numberOr(row.current_price) * q * fx;
      if (finite(row.day_change_percent)) {
        weight += Math.abs(q);
        weightedChange += row.day_change_percent * Math.abs(q);
      }
      absQuantity += Math.abs(q);
      weightedPrice += numberOr(row.current_price) * Math.abs(q);
      hold += numberOr(row.hold_percent);
    }
    const net = market - bought;
    const combined: DisplayRow = {
      ...first,
      id: `combined:${first.market}:${first.code}`,
      broker: '',
      quantity,
      average_price: quantity === 0 ? 0 : nativeCost / quantity,
      current_price: quantity === 0 || absQuantity === 0 ? first.current_price : weightedPrice / absQuantity,
      bought_cost_usd: bought,
      market_value_usd: market,
      net_usd: net,
      return_percent: bought > 0 ? (net / bought) * 100 : 0,
      hold_percent: hold,
    };
    if (weight > 0) combined.day_change_percent = weightedChange / weight;
    else delete combined.day_change_percent;
    return combined;
  });
}

const TEXT_KEYS: ReadonlySet<HoldingSortKey> = new Set(['broker', 'market', 'sector', 'sub_sector', 'code']);

/**
 * A row's value for a sort key; absent numbers count as 0. An absent text (an industry never
 * filled in) counts as the empty text, so a text column still sorts by collation.
 */
export function holdingSortValue(pair: HolderRow, key: HoldingSortKey): SortValue {
  const value = key === 'day_change_percent' ? pair.dayChange : key === 'return_percent' ? pair.returnSort : pair.row[key];
  if (TEXT_KEYS.has(key)) return typeof value === 'string' ? value : '';
  if (typeof value === 'string') return value;
  return finite(value) ? value : 0;
}

function unsortedRows(portfolio: Portfolio, summary: LocalSummary | null, combined: boolean): HolderRow[] {
  if (!combined) return separateRows(portfolio, summary);
  return combineHoldings(displayRows(portfolio, summary).rows).map((row) => ({
    row,
    dayChange: row.day_change_percent,
    costReturn: costReturnPercent(row),
    returnSort: row.return_percent,
    id: null,
  }));
}

/**
 * The rows of one portfolio and summary with their orders, kept while neither changes: a sort
 * or a view switch then neither builds the rows again nor sorts by a column a second time.
 * Its owner drops it whenever the records may have changed; a collator other than the one the
 * orders were made with (another language) makes them again.
 */
export class HoldingRowsCache {
  private readonly views = new Map<boolean, ListOrders<HolderRow>>();
  // The stored holdings as they were: quotes land in them in place, between renders.
  private readonly stored: readonly Holding[];
  private readonly storedPrices: unknown[];
  private readonly storedChanges: unknown[];

  constructor(
    readonly portfolio: Portfolio,
    readonly summary: LocalSummary | null,
  ) {
    this.stored = [...portfolio.holdings];
    this.storedPrices = this.stored.map((holding) => holding.current_price);
    this.storedChanges = this.stored.map((holding) => holding.day_change_percent);
  }

  /** Whether the rows still show these records: the same lists, holdings and quotes. */
  holds(portfolio: Portfolio, summary: LocalSummary | null): boolean {
    if (portfolio !== this.portfolio || summary !== this.summary) return false;
    const holdings = portfolio.holdings;
    if (holdings.length !== this.stored.length) return false;
    for (let index = 0; index < holdings.length; index += 1) {
      const holding = holdings[index]!;
      if (
        holding !== this.stored[index] ||
        !Object.is(holding.current_price, this.storedPrices[index]) ||
        !Object.is(holding.day_change_percent, this.storedChanges[index])
      ) {
        return false;
      }
    }
    return true;
  }

  rows(combined: boolean, sort: GridSort | null, collator: Intl.Collator): HolderRow[] {
    let orders = this.views.get(combined);
    if (!orders || orders.collator !== collator) {
      orders = new ListOrders(orders?.items ?? unsortedRows(this.portfolio, this.summary, combined), collator);
      this.views.set(combined, orders);
    }
    if (!sort || !(HOLDING_SORT_KEYS as readonly string[]).includes(sort.column)) return [...orders.items];
    const key = sort.column as HoldingSortKey;
    return orders.sorted(key, (pair) => holdingSortValue(pair, key), sort.descending);
  }
}

/** The grid's rows in display order, each naming its stored holding (separate view only). */
export function holdingRows(
  portfolio: Portfolio,
  summary: LocalSummary | null,
  combined: boolean,
  sort: GridSort | null,
  collator: Intl.Collator,
): HolderRow[] {
  return new HoldingRowsCache(portfolio, summary).rows(combined, sort, collator);
}
