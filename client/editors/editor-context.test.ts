import { describe, expect, it } from 'vitest';
import { holding, signedInApp } from '../testing/test-app';
import { editorContext } from './editor-context';

describe('listedRecordId', () => {
  it.each([
    ['without an id', undefined],
    ['with an empty id', ''],
    ['with a null id', null],
  ])('gives a listed holding %s a fresh id in the state, and the same one when asked again', (_case, id) => {
    const { app } = signedInApp([holding('h1', 'AAPL'), { ...holding('x', 'MSFT'), id }]);
    const { actions } = editorContext(app);
    const given = actions.listedRecordId('holdings', 1);
    expect(given).toMatch(/^[0-9a-f-]{36}$/);
    expect(app.state.portfolio!.holdings[1]!.id).toBe(given);
    expect(actions.listedRecordId('holdings', 1)).toBe(given);
  });

  it('answers the id a record has, for balances too, and null for an index that is gone', () => {
    const { app } = signedInApp([holding('h1', 'AAPL')]);
    app.state.portfolio!.cash_balances = [{ id: 'c1', broker: 'Alpha', currency: 'USD', original_cash: 1 }];
    const { actions } = editorContext(app);
    expect(actions.listedRecordId('holdings', 0)).toBe('h1');
    expect(actions.listedRecordId('cash_balances', 0)).toBe('c1');
    expect(actions.listedRecordId('cash_balances', 1)).toBeNull();
    app.state.portfolio = null;
    expect(actions.listedRecordId('holdings', 0)).toBeNull();
  });
});
