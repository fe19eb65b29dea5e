// Fresh prices for holding records, written into the records in place.

import { hasSession, type App } from '../state';
import { errorMessage } from '../errors';
import { text } from '../i18n/text';
import type { Holding, StockQuote } from '../records';
import { mapLimit } from './map-limit';

export const QUOTE_CONCURRENCY = 6;

export interface QuoteResult {
  updated: number;
  /** "<ticker>: <failure>" in the order the failures happened. */
  failures: string[];
}

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** Applies one quote to a holding; fails with the invalid-price text when the price is unusable. */
export function applyQuote(row: Holding, quote: StockQuote | null | undefined, invalidPriceText: string): void {
  const price = quote?.price;
  if (!finite(price) || price < 0) throw new Error(invalidPriceText);
  row.current_price = price;
  const change = quote!.change_percent;
  const previousClose = quote!.previous_close;
  if (finite(change)) row.day_change_percent = change;
  else if (finite(previousClose) && previousClose > 0) row.day_change_percent = ((price - previousClose) / previousClose) * 100;
  else delete row.day_change_percent;
  row.market_value_usd = price * (row.quantity ?? 0) * (row.fx_to_usd ?? 1);
}

/** Where a quote for `row` lands: the row itself, or undefined to drop the quote. */
export type QuoteTarget = (row: Holding) => Holding | undefined;

/**
 * The holding of the shown portfolio that `row` stands for: the one with the same id, or the
 * row itself while it is still listed. A save may have replaced the portfolio since the rows
 * were taken; a holding that has gone meanwhile gets nothing.
 */
export function shownHolding(app: App): QuoteTarget {
  return (row) => {
    const holdings = app.state.portfolio?.holdings;
    if (!holdings) return undefined;
    if (typeof row.id === 'string' && row.id !== '') return holdings.find((holding) => holding.id === row.id);
    return holdings.includes(row) ? row : undefined;
  };
}

/**
 * Fetches quotes for `rows` (six at a time) and writes each into the holding `target` gives
 * for its row (by default the row itself) while `current` holds; by default while the session
 * of `token` is still signed in. Never fails.
 */
export async function updateQuotes(
  app: App,
  rows: readonly Holding[],
  token: string,
  current: () => boolean = () => hasSession(app.state, token),
  target: QuoteTarget = (row) => row,
): Promise<QuoteResult> {
  const result: QuoteResult = { updated: 0, failures: [] };
  const work = rows.filter((row) => typeof row.code === 'string' && row.code.trim() !== '');
  await mapLimit(work, QUOTE_CONCURRENCY, async (row) => {
    try {
      const quote = await app.bridge.invoke('fetch_stock_quote', {
        token,
        symbol: row.code.trim(),
        market: row.market,
      });
      if (!current()) return;
      const holding = target(row);
      if (!holding) return;
      applyQuote(holding, quote, text('invalidQuote', app.state.language));
      result.updated += 1;
    } catch (failure) {
      if (current() && target(row)) result.failures.push(`${row.code}: ${errorMessage(failure)}`);
    }
  });
  return result;
}
