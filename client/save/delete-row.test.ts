import { describe, expect, it } from 'vitest';
import type { PortfolioPayload } from '../records';
import { flush } from '../testing/fake-bridge';
import { holding, portfolio, session, signedInApp } from '../testing/test-app';
import { deleteRow, deleteRowById } from './delete-row';

const agree = async () => true;

describe('deleteRow', () => {
  it('removes the row, saves without quote rows and renders', async () => {
    const test = signedInApp([holding('h1', 'A'), holding('h2', 'B')]);
    const deleting = deleteRow(test.app, 'holdings', 0, agree);
    await flush();
    expect(test.app.control.deletingHoldingIds.has('h1')).toBe(true);
    const payload = test.bridge.next('save_portfolio').args.payload as PortfolioPayload;
    expect(payload.holdings.map((row) => row.id)).toEqual(['h2']);
    test.bridge.answer('save_portfolio', { holdings: payload.holdings, cash_balances: [] });
    await deleting;
    expect(test.app.state.portfolio!.holdings.map((row) => row.id)).toEqual(['h2']);
    expect(test.app.control.deletingHoldingIds.size).toBe(0);
    expect(test.views.drawn.at(-1)).toBe('workspace');
  });

  it.each([
    ['at its former index', 1, 0, ['h1', 'h2', 'h3']],
    ['at the end when the list became shorter', 2, 2, ['h3']],
  ])('puts the row back %s when the save fails', async (_case, index, removedMeanwhile, expected) => {
    const test = signedInApp([holding('h1', 'A'), holding('h2', 'B'), holding('h3', 'C')]);
    const deleting = deleteRow(test.app, 'holdings', index, agree);
    await flush();
    test.app.state.portfolio!.holdings.splice(0, removedMeanwhile);
    test.bridge.fail('save_portfolio', 'Save failed.');
    await deleting;
    expect(test.app.state.portfolio!.holdings.map((row) => row.id)).toEqual(expected);
    expect(test.app.state.error).toBe('Save failed.');
  });

  it('gives a row without an id a new one and ignores a second delete while the first runs', async () => {
    const test = signedInApp([holding('', 'A', { id: null })]);
    const first = deleteRow(test.app, 'holdings', 0, agree, () => 'new-id');
    await flush();
    let asked = false;
    await deleteRow(test.app, 'holdings', 0, async () => (asked = true));
    expect(asked).toBe(false);
    expect(test.bridge.callsOf('save_portfolio')).toHaveLength(1);
    test.bridge.answer('save_portfolio', { holdings: [], cash_balances: [] });
    await first;
  });

  it('changes nothing when the user refuses', async () => {
    const test = signedInApp([holding('h1', 'A')]);
    test.app.state.portfolio!.cash_balances.push({ id: 'c1', broker: 'Alpha' });
    await deleteRow(test.app, 'cash_balances', 0, async () => false);
    expect(test.app.state.portfolio!.cash_balances).toHaveLength(1);
    expect(test.bridge.calls).toHaveLength(0);
  });
  it('touches nothing when the confirmation comes after another account signed in', async () => {
    const test = signedInApp([holding('h1', 'A')]);
    let answer: (agree: boolean) => void = () => undefined;
    const deleting = deleteRow(test.app, 'holdings', 0, () => new Promise<boolean>((resolve) => (answer = resolve)));
    await flush();
    test.app.state.session = session('token-b', 'bob@example.com');
    test.app.state.portfolio = portfolio([holding('b1', 'B')]);
    answer(true);
    await deleting;
    expect(test.bridge.calls).toHaveLength(0);
    expect(test.app.state.portfolio.holdings.map((row) => row.id)).toEqual(['b1']);
  });
});

describe('deleteRowById', () => {
  it('deletes the row with the id wherever the list has moved it, and nothing for a gone id', async () => {
    const test = signedInApp([holding('h1', 'A'), holding('h2', 'B'), holding('h3', 'C')]);
    // A save replaced the list since the grid was drawn: h3 now sits where h2 was.
    test.app.state.portfolio!.holdings = [holding('h1', 'A'), holding('h3', 'C')];
    await deleteRowById(test.app, 'holdings', 'h2', agree);
    expect(test.bridge.calls).toHaveLength(0);
    const deleting = deleteRowById(test.app, 'holdings', 'h3', agree);
    await flush();
    const payload = test.bridge.next('save_portfolio').args.payload as PortfolioPayload;
    expect(payload.holdings.map((row) => row.id)).toEqual(['h1']);
    test.bridge.answer('save_portfolio', { holdings: payload.holdings, cash_balances: [] });
    await deleting;
  });
});
