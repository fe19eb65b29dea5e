// What the editor dialogs get from the application: the state they read and the actions they
// hand their results to. The actions change the portfolio and save it; the dialogs only read
// and check their fields.

import type { BalanceFields, HoldingFields } from '../../client/editors/record-rules';
import type { AppState } from '../../client/state';
import type { TransactionCreateInput } from '../../client/records';
import type { ClassificationPair } from './classification-lists';

export interface EditorActions {
  /** Lays the fields over the holding of their id (or adds it) and saves; fails with a text. */
  saveHolding(token: string, fields: HoldingFields): Promise<void>;
  deleteHolding(token: string, id: string): Promise<void>;
  saveBalance(token: string, fields: BalanceFields): Promise<void>;
  deleteBalance(token: string, id: string): Promise<void>;
  createBrokerage(token: string, name: string): Promise<void>;
  createTransaction(token: string, payload: TransactionCreateInput): Promise<void>;
  /** The classification service's answer for a ticker; null when the lookup failed. */
  classify(ticker: string, market: string): Promise<ClassificationPair | null>;
  /** A fresh id for a new record. */
  newId(): string;
  /**
   * The id of the listed record at `index` of `list`; one listed without an id is given one at
   * once, so its save and delete match it. Null when the index is gone.
   */
  listedRecordId(list: 'holdings' | 'cash_balances', index: number): string | null;
  now(): Date;
}

export interface EditorContext {
  readonly state: Readonly<AppState>;
  readonly actions: EditorActions;
}

export const MARKETS: readonly string[] = ['US', 'HK', 'UK', 'KR'];

/** The access token of the signed-in session, or null. */
export function currentToken(state: Readonly<AppState>): string | null {
  return state.session?.access_token ?? null;
}

export function sessionIs(state: Readonly<AppState>, token: string): boolean {
  return currentToken(state) === token;
}

/**
 * The record an editor opens and its id: a new one with a fresh id without an index, else the
 * listed one with the id `listedId` gives it (null when the index is gone).
 */
export function editedRecord<T>(
  list: readonly T[],
  index: number | undefined,
  makeEmpty: () => T,
  ids: { newId(): string; listedId(index: number): string | null },
): { record: T; id: string } | null {
  if (index === undefined) return { record: makeEmpty(), id: ids.newId() };
  const record = list[index];
  const id = record === undefined ? null : ids.listedId(index);
  return record === undefined || id === null ? null : { record, id };
}
