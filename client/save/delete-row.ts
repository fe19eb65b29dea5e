// Deleting a holding or a cash balance from its grid: the row leaves the list at once and comes
// back when its save fails within the same session.

import { render } from '../app';
import { hasSession, type App } from '../state';
import { errorMessage } from '../errors';
import type { CashBalance, Holding } from '../records';
import { saveEditor } from './save-lane';

export type RowList = 'holdings' | 'cash_balances';

function deletingSet(app: App, list: RowList): Set<string> {
  return list === 'holdings' ? app.control.deletingHoldingIds : app.control.deletingBalanceIds;
}

/**
 * Deletes the row at `index` of the portfolio's `list` after `confirm` agrees. A row without an
 * id gets one from `newId` first; a second delete of the same id while one runs is ignored.
 */
export async function deleteRow(
  app: App,
  list: RowList,
  index: number,
  confirm: () => Promise<boolean>,
  newId: () => string = () => crypto.randomUUID(),
): Promise<void> {
  const { state } = app;
  const rows: Array<Holding | CashBalance> | undefined = state.portfolio?.[list];
  const row = rows?.[index];
  if (!state.session || !rows || !row) return;
  if (typeof row.id !== 'string' || row.id === '') row.id = newId();
  const id = row.id;
  const deleting = deletingSet(app, list);
  if (deleting.has(id)) return;
  // The row belongs to the session it was shown in: a confirmation that arrives after a
  // sign-out or another sign-in must not delete from, or put the row back into, another
  // account's lists.
  const token = state.session.access_token;
  if (!(await confirm())) return;
  if (!hasSession(state, token) || !state.portfolio) return;

  deleting.add(id);
  try {
    state.portfolio[list] = state.portfolio[list].filter((item) => item.id !== id) as Holding[] & CashBalance[];
    await saveEditor(app, token);
  } catch (failure) {
    const current = state.portfolio?.[list] as Array<Holding | CashBalance> | undefined;
    if (hasSession(state, token) && current) {
      if (!current.some((item) => item.id === id)) {
        if (index <= current.length) current.splice(index, 0, row);
        else current.push(row);
      }
      state.error = errorMessage(failure);
    }
  } finally {
    deleting.delete(id);
    render(app);
  }
}

export function deleteHolding(app: App, index: number, confirm: () => Promise<boolean>): Promise<void> {
  return deleteRow(app, 'holdings', index, confirm);
}

export function deleteBalance(app: App, index: number, confirm: () => Promise<boolean>): Promise<void> {
  return deleteRow(app, 'cash_balances', index, confirm);
}

/**
 * The grid's delete: acts on the row with `id` wherever it is in the live list now, so a row
 * drawn before a save changed the list never deletes a neighbour that moved into its place.
 */
export function deleteRowById(app: App, list: RowList, id: string, confirm: () => Promise<boolean>): Promise<void> {
  const rows: ReadonlyArray<Holding | CashBalance> | undefined = app.state.portfolio?.[list];
  const index = rows?.findIndex((row) => row.id === id) ?? -1;
  if (index < 0) return Promise.resolve();
  return deleteRow(app, list, index, confirm);
}
