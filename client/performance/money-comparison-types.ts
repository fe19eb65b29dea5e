// The money comparison as the interface asks for it and keeps it per range; the answer's
// shape is the contract's (client/records.ts), read defensively in money-comparison.ts.

import type { CommandArgs } from '../commands';
import type { MoneyComparison } from '../records';

export type { MoneyComparison, MoneyComparisonPoint, MoneyFlow } from '../records';

export type MoneyComparisonArgs = CommandArgs<'calculate_money_comparison'>;

/** A range's comparison in the state: being computed (none before), computed, or failed. */
export type MoneyComparisonEntry =
  | { readonly status: 'pending' }
  | { readonly status: 'ready'; readonly result: MoneyComparison }
  | { readonly status: 'failed'; readonly failure: string };
