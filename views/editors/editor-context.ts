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
  newId(): string;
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
 * The record an editor opens: a new one without an index, else the listed one (null when the
 * index is gone). A listed record without an id gets one at once, so its save and delete match it.
 */
export function editedRecord<T extends { id?: string | null }>(
  list: readonly T[],
  index: number | undefined,
  makeEmpty: () => T,
  newId: () => string,
): (T & { id: string }) | null {
  const record = index === undefined ? makeEmpty() : list[index];
  if (!record) return null;
  if (typeof record.id !== 'string' || record.id === '') record.id = newId();
  return record as T & { id: string };
}
