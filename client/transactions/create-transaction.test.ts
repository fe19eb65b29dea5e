import { describe, expect, it } from 'vitest';
import type { TransactionCreateInput, TransactionRecord } from '../records';
import { persist } from '../save/save-lane';
import { flush } from '../testing/fake-bridge';
import { holding, session, signedInApp } from '../testing/test-app';
import { createTransaction } from './create-transaction';

const payload: TransactionCreateInput = {
  broker: 'Alpha', market: 'US', code: 'AAPL', transaction_type: 'BUY', quantity: 1, price: 10, commission: 0,
  currency: 'USD', sector: '', sub_sector: '', traded_at: '2025-03-05T14:30:00+08:00', reason: '',
};
const record = (id: string): TransactionRecord => ({ ...payload, id });

describe('recording a transaction', () => {
  it('sends, shows the new record at once, then reloads, analyses and restarts the performance download', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app, bridge } = test;
    app.state.transactions = [record('t0')];
    app.state.performanceByRange = { '1m': { account: [], spx: [] } as never };
    app.state.error = 'an old failure';
    const saving = createTransaction(app, 'token-a', payload);
    await flush();
    expect(app.state.transactionSaving).toBe(true);
    expect(bridge.next('create_transaction').args).toEqual({ token: 'token-a', payload });
    bridge.answer('create_transaction', record('t1'));
    await flush();
    expect(app.state.transactions.map((row) => row.id)).toEqual(['t0', 't1']);
    bridge.answer('get_transactions', [record('t1'), record('t0')]);
    bridge.answer('get_portfolio', { holdings: [holding('h1', 'AAPL', { quantity: 3 })], cash_balances: [] });
    await flush();
    bridge.answer('analyze_holdings', { positions: [] });
    await flush();
    expect(app.state.transactions.map((row) => row.id)).toEqual(['t1', 't0']);
    expect(app.state.portfolio!.holdings[0]!.quantity).toBe(3);
    expect(app.state.localSummary).toEqual({ positions: [] });
    expect(app.state.error).toBe('');
    expect(app.state.performanceByRange).toEqual({});
    expect(bridge.pending('get_performance_history').length + bridge.callsOf('calculate_performance_history').length).toBeGreaterThan(0);
    await saving;
    expect(app.state.transactionSaving).toBe(false);
  });

  it('waits for a running portfolio save and sends nothing when that save fails', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app, bridge } = test;
    const lane = persist(app).catch(() => undefined);
    const saving = createTransaction(app, 'token-a', payload);
    await flush();
    expect(bridge.callsOf('create_transaction')).toHaveLength(0);
    bridge.fail('save_portfolio', 'Tarnvelle API request failed (HTTP 503).');
    await expect(saving).rejects.toBe('Tarnvelle API request failed (HTTP 503).');
    await lane;
    expect(bridge.callsOf('create_transaction')).toHaveLength(0);
    expect(app.state.transactionSaving).toBe(false);
  });

  it('sends once the running save has succeeded', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app, bridge } = test;
    void persist(app);
    const saving = createTransaction(app, 'token-a', payload);
    await flush();
    expect(bridge.callsOf('create_transaction')).toHaveLength(0);
    bridge.answer('save_portfolio', { holdings: [holding('h1', 'AAPL')], cash_balances: [] });
    await flush();
    bridge.fail('create_transaction', 'The transaction could not be stored.');
    await expect(saving).rejects.toBe('The transaction could not be stored.');
    expect(app.state.transactions).toEqual([]);
    expect(app.state.transactionSaving).toBe(false);
  });

  it('sends the edits a failed save left waiting before the transaction, so the reload keeps them', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app, bridge } = test;
    const failed = persist(app, false).catch(() => undefined);
    bridge.fail('save_portfolio', 'Tarnvelle API request failed (HTTP 503).');
    await failed;
    // The edit stays in the lists and is owed to the service.
    app.state.portfolio!.holdings[0]!.quantity = 7;
    const saving = createTransaction(app, 'token-a', payload);
    await flush();
    expect(bridge.callsOf('create_transaction')).toHaveLength(0);
    const save = bridge.next('save_portfolio');
    expect((save.args.payload as { holdings: Array<{ quantity: number }> }).holdings[0]!.quantity).toBe(7);
    save.resolve(save.args.payload);
    await flush();
    bridge.answer('create_transaction', record('t1'));
    await flush();
    bridge.answer('get_transactions', [record('t1')]);
    bridge.answer('get_portfolio', { holdings: [holding('h1', 'AAPL', { quantity: 7 })], cash_balances: [] });
    await flush();
    bridge.answer('analyze_holdings', { positions: [] });
    await saving;
    expect(app.state.portfolio!.holdings[0]!.quantity).toBe(7);
    expect(app.state.error).toBe('');
  });

  it('does not send the transaction when the waiting edits cannot be saved', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app, bridge } = test;
    const failed = persist(app, false).catch(() => undefined);
    bridge.fail('save_portfolio', 'first failure');
    await failed;
    app.state.portfolio!.holdings[0]!.quantity = 7;
    const saving = createTransaction(app, 'token-a', payload);
    await flush();
    bridge.fail('save_portfolio', 'second failure');
    await expect(saving).rejects.toBe('second failure');
    expect(bridge.callsOf('create_transaction')).toHaveLength(0);
    expect(app.state.portfolio!.holdings[0]!.quantity).toBe(7);
    expect(app.state.transactionSaving).toBe(false);
  });

  it('sends no extra save when nothing is waiting', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app, bridge } = test;
    void createTransaction(app, 'token-a', payload);
    await flush();
    expect(bridge.callsOf('save_portfolio')).toHaveLength(0);
    expect(bridge.callsOf('create_transaction')).toHaveLength(1);
  });

  it('gives reloaded rows without ids an id before the analysis sees them', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app, bridge } = test;
    const saving = createTransaction(app, 'token-a', payload);
    await flush();
    bridge.answer('create_transaction', record('t1'));
    await flush();
    bridge.answer('get_transactions', [record('t1')]);
    bridge.answer('get_portfolio', {
      holdings: [holding('', 'AAPL'), { ...holding('x', 'MSFT'), id: undefined }],
      cash_balances: [{ broker: 'Alpha', currency: 'USD', original_cash: 1, fx_to_usd: 1, cash_usd: 1 }],
    });
    await flush();
    const analysed = bridge.next('analyze_holdings');
    const ids = (analysed.args.holdings as Array<{ id?: string }>).map((row) => row.id);
    analysed.resolve({ positions: [] });
    await saving;
    expect(ids.every((id) => typeof id === 'string' && id !== '')).toBe(true);
    expect(new Set(ids).size).toBe(2);
    expect(app.state.portfolio!.cash_balances[0]!.id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('joins the failures of the reloads and the analysis and keeps what came back', async () => {
    const test = signedInApp([holding('h1', 'AAPL')]);
    const { app, bridge } = test;
    const saving = createTransaction(app, 'token-a', payload);
    await flush();
    bridge.answer('create_transaction', record('t1'));
    await flush();
    bridge.fail('get_transactions', 'list down');
    bridge.answer('get_portfolio', { holdings: [], cash_balances: [] });
    await flush();
    bridge.fail('analyze_holdings', 'analysis down');
    await saving;
    expect(app.state.error).toBe('list down · analysis down');
    expect(app.state.transactions.map((row) => row.id)).toEqual(['t1']);
    expect(app.state.portfolio!.holdings).toEqual([]);
    expect(app.state.localSummary).toBeNull();
  });

  it('stops silently when the session changes while the service stores it', async () => {
    const test = signedInApp();
    const { app, bridge } = test;
    const saving = createTransaction(app, 'token-a', payload);
    await flush();
    app.state.session = session('token-b');
    bridge.answer('create_transaction', record('t1'));
    await saving;
    expect(app.state.transactions).toEqual([]);
    expect(bridge.callsOf('get_transactions')).toHaveLength(0);
  });

  it('refuses to start for a session that already ended', async () => {
    const test = signedInApp();
    test.app.state.session = session('token-b');
    await expect(createTransaction(test.app, 'token-a', payload)).rejects.toThrow('Your session changed.');
    expect(test.bridge.callsOf('create_transaction')).toHaveLength(0);
  });
});
